// The bridge's command line, its token file and its idea of loopback.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bridge/options.h"
#include "bridge/token.h"
#include "bridge/transport.h"

namespace {

// Each row goes through a BridgeOptions of its own, so nothing carries over from one command line
// to the next. A row that must fail is held only to a non-empty error; its mode, host and port are
// fillers that are not compared.
TEST(BridgeOptions, CommandLines) {
    struct Case {
        std::vector<const char*> args;
        bool ok;
        BridgeOptions::Mode mode;
        const char* host;
        const char* port;
    } cases[] = {
        {{"--serial", "/dev/ttyS0", "--baud", "57600", "--rtscts"}, true, BridgeOptions::Serial, "", ""},
        {{"--listen", "127.0.0.1:5555"}, true, BridgeOptions::Listen, "127.0.0.1", "5555"},
        {{"--listen=[::1]:7"}, true, BridgeOptions::Listen, "::1", "7"},
        {{"--connect", "localhost:23", "--shell", "top"}, true, BridgeOptions::Connect, "localhost", "23"},
        {{}, false, BridgeOptions::None, "", ""},
        {{"--serial", "/dev/ttyS0", "--listen", "127.0.0.1:1"}, false, BridgeOptions::None, "", ""},
        {{"--listen", "127.0.0.1"}, false, BridgeOptions::None, "", ""},
        {{"--listen", "127.0.0.1:70000"}, false, BridgeOptions::None, "", ""},
        {{"--serial", "/dev/ttyS0", "--baud", "fast"}, false, BridgeOptions::None, "", ""},
        {{"--listen", "127.0.0.1:1", "--shell"}, false, BridgeOptions::None, "", ""},
        {{"--listen", "127.0.0.1:1", "--frobnicate"}, false, BridgeOptions::None, "", ""},
        {{"--serial", "/dev/ttyS0", "--login", "--shell", "top"}, false, BridgeOptions::None, "", ""},
        {{"--listen", "127.0.0.1:0"}, true, BridgeOptions::Listen, "127.0.0.1", "0"},  // any free port
        {{"--connect", "127.0.0.1:0"}, false, BridgeOptions::None, "", ""},
        {{"--listen", "0.0.0.0:5555", "--allow-remote=no"}, false, BridgeOptions::None, "", ""},
        {{"--serial", "/dev/ttyS0", "--rtscts=off"}, false, BridgeOptions::None, "", ""},
        {{"--serial", "/dev/ttyS0", "--baud", "-1"}, false, BridgeOptions::None, "", ""},
        {{"--serial", "/dev/ttyS0", "--baud", "99999999999999999999"}, false, BridgeOptions::None, "", ""},
        {{"--serial", "/dev/ttyS0", "--baud", "1000"}, false, BridgeOptions::None, "", ""},
        {{"--listen", "127.0.0.1:1", "--listen", "127.0.0.1:2"}, false, BridgeOptions::None, "", ""},
        {{"--listen", "127.0.0.1:99999999999999999999"}, false, BridgeOptions::None, "", ""},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"vthost-bridge"};
        // The name comes first because parse takes main's arguments. Unlike main's, this array has
        // no null after its last entry, so parse has to go by the count: in the row ending in a
        // bare --shell the count is 4, and argv[4] would lie past the end.
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string line;
        for (const char* a : c.args) line += std::string(a) + " ";
        SCOPED_TRACE(line);
        BridgeOptions o;
        std::string error;
        // An ASSERT here leaves the whole test, so the rows after the first wrong verdict are not
        // tried; the trace above tells which row it was.
        ASSERT_EQ(o.parse(int(argv.size()), argv.data(), &error), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(o.mode, c.mode);
        // The expected serial values are fixed here and not taken from the row, so another good
        // --serial row has to use the same device, speed and --rtscts, or bring columns of its
        // own.
        if (c.mode == BridgeOptions::Serial) {
            EXPECT_EQ(o.device, "/dev/ttyS0");
            EXPECT_EQ(o.baud, 57600u);
            EXPECT_TRUE(o.rtsCts);
        } else {
            EXPECT_EQ(o.host, c.host);
            EXPECT_EQ(o.port, c.port);
        }
    }
}

TEST(BridgeOptions, LoopbackAddresses) {
    struct Case {
        const char* host;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true}, {"127.42.0.9", true}, {"::1", true}, {"::ffff:127.0.0.1", true},
        {"0.0.0.0", false},  {"::", false},        {"10.0.0.1", false}, {"128.0.0.1", false},
        {"::ffff:10.0.0.1", false}, {"localhost", false},  // names are not taken: only what is bound counts
    };
    for (const Case& c : cases) EXPECT_EQ(isLoopbackAddress(c.host), c.loopback) << c.host;
}

// A folder of the test's own that lives as long as the object. The destructor also runs when an
// ASSERT returns early, so a failed test leaves no token files behind.
struct Scratch {
    std::string folder;
    Scratch() {
        // An array and not a pointer to the literal, because mkdtemp writes the name it chose over
        // the X's.
        char pattern[] = "/tmp/vthost-token-test-XXXXXX";
        folder = mkdtemp(pattern);
    }
    ~Scratch() {
        // The folder still holds the test's files, which rmdir would refuse. rm removes a symbolic
        // link itself and leaves its target alone.
        std::string command = "rm -rf '" + folder + "'";
        int ignored = system(command.c_str());
        (void)ignored;
    }
};

// Three loads tell creating from reading: the first makes the file, the second must find it, and
// the third, at another path, must make a new one.
TEST(BridgeToken, AMissingFileIsCreatedWithARandomTokenForItsOwnerAlone) {
    Scratch s;
    std::string path = s.folder + "/token";
    BridgeToken first, second, third;
    std::string error;
    ASSERT_TRUE(loadOrCreateToken(path, &first, &error)) << error;
    EXPECT_TRUE(first.created);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries, leaving the permissions to
    // compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Read back the same; a second file gets another token.
    ASSERT_TRUE(loadOrCreateToken(path, &second, &error)) << error;
    EXPECT_FALSE(second.created);
    EXPECT_EQ(formatToken(second.bytes), formatToken(first.bytes));
    // A token that was the same for every file would pass the read-back above; only a second file
    // shows that it is not.
    ASSERT_TRUE(loadOrCreateToken(s.folder + "/other", &third, &error)) << error;
    EXPECT_NE(formatToken(third.bytes), formatToken(first.bytes));
    EXPECT_EQ(formatToken(first.bytes).size(), 32u);
}

// The good rows hold one token in either case. The bad ones spoil its mode or its content, and
// several begin with all 32 good digits, so a reader that stopped after those would wrongly accept
// them.
TEST(BridgeToken, AFileOthersCanReachOrThatHoldsNoTokenIsRefused) {
    struct Case {
        const char* name;
        const char* content;
        mode_t mode;
        bool ok;
    } cases[] = {
        {"owner only", "00112233445566778899aabbccddeeff\n", 0600, true},
        {"owner read only, upper case", "00112233445566778899AABBCCDDEEFF", 0400, true},
        {"group may read", "00112233445566778899aabbccddeeff\n", 0640, false},
        {"others may read", "00112233445566778899aabbccddeeff\n", 0604, false},
        {"others may write", "00112233445566778899aabbccddeeff\n", 0602, false},
        {"too short", "00112233445566778899aabbccddee\n", 0600, false},
        {"not hex", "00112233445566778899aabbccddeexx\n", 0600, false},
        {"empty", "", 0600, false},
        {"padded, then garbage", "00112233445566778899aabbccddeeff                                 "
                                 "                                                              xyz", 0600, false},
        {"trailing blanks", "00112233445566778899aabbccddeeff  \n", 0600, false},
        {"two newlines", "00112233445566778899aabbccddeeff\n\n", 0600, false},
        {"a second token", "00112233445566778899aabbccddeeff\n00112233445566778899aabbccddeeff\n", 0600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each row: the file left by the 0400 row could not be opened for writing
        // by an ordinary user in the next one.
        Scratch s;
        std::string path = s.folder + "/token";
        int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, c.content, strlen(c.content)), ssize_t(strlen(c.content)));
        close(fd);
        // The mode given to open is cut by the umask, chmod's is not. Under umask 022 a file
        // created with 0602 would end up 0600, and the row would test a good file.
        chmod(path.c_str(), c.mode);
        BridgeToken t;
        std::string error;
        EXPECT_EQ(loadOrCreateToken(path, &t, &error), c.ok) << error;
        // Both good rows expect lower case, so the upper case file also shows that digits are read
        // in either case and written in one.
        if (c.ok) EXPECT_EQ(formatToken(t.bytes), "00112233445566778899aabbccddeeff");
        else EXPECT_FALSE(error.empty());
    }
}

// A FIFO in the token file's place would block an open that waits for a
// writer; the bridge must say at once that it is no regular file.
TEST(BridgeToken, AFifoIsRefusedAtOnce) {
    Scratch s;
    std::string path = s.folder + "/token";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    alarm(10);  // a hang ends the test as a failure
    BridgeToken t;
    std::string error;
    EXPECT_FALSE(loadOrCreateToken(path, &t, &error));
    // The alarm is the process's, not the test's: left pending, it would kill whichever later test
    // was running when it ran out.
    alarm(0);
    // The reason is checked too, since a refusal on other grounds would also return false.
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

// The link dangles on purpose: an open that creates files and follows links would make the target,
// so the target's absence afterwards shows that nothing went through.
TEST(BridgeToken, ASymbolicLinkIsNotFollowed) {
    Scratch s;
    std::string target = s.folder + "/elsewhere";
    std::string path = s.folder + "/token";
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    BridgeToken t;
    std::string error;
    EXPECT_FALSE(loadOrCreateToken(path, &t, &error));
    EXPECT_NE(access(target.c_str(), F_OK), 0) << "a token was written through the link";
}

// The environment belongs to the whole process, so both variables are put back at the end. The
// checks are EXPECTs, which let a failing test still get there.
TEST(BridgeToken, TheDefaultPlaceIsTheRuntimeFolderElseHome) {
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, which may invalidate the text getenv pointed to; after this the
    // pointer serves only to tell whether the variable was set.
    std::string saved = runtime ? runtime : "";
    setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    EXPECT_EQ(defaultTokenPath(), "/run/user/4242/vthost-bridge.token");
    // HOME is consulted only without the runtime folder, so that has to go before the second half.
    unsetenv("XDG_RUNTIME_DIR");
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", "/home/someone", 1);
    EXPECT_EQ(defaultTokenPath(), "/home/someone/.vthost-bridge.token");
    setenv("HOME", home.c_str(), 1);
    // A variable that was unset at the start stays unset, rather than coming back as an empty one.
    if (runtime) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace
