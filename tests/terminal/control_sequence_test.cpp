// Every control-sequence final, the replies, the scroll region and SGR.
#include <gtest/gtest.h>

#include "tests/terminal/machine_fixture.h"
#include "tests/terminal/screen_case.h"

// Feeds control sequences to a console and checks the cursor, region, cells, replies and attribute
// they leave. In the tables, write gives the input bytes and the calls after it state what is
// expected once runScreenCases has fed them. Sequences count from 1 with the row first, while
// expectations count from 0 with the column first: ESC [ 7 ; 3 f is expected at cursor(2, 6).
// Input marked fromHost may reach status row 50 and pending-wrap column 80; tty positions stop at
// row 49 and column 79. The visibility test feeds a console directly instead.
TEST(ControlSequence, CursorMoves) {
    // Moving up ignores the region's top, but moving down stops at its bottom: with region 10..20,
    // ESC [ 5 A from row 3 reaches row 0 and ESC [ 99 B stops on row 20. In the pending-wrap case
    // X fills column 79 and leaves the cursor on 80; C adds one, the clamp brings it back to 79,
    // and Y replaces X instead of wrapping. In the shell case two line feeds on row 49 scroll
    // twice, so row 0 shows label 2 and "$ ls" ends up on row 47.
    runScreenCases({
        ScreenCase("ESC [ H goes home").write(ESC "[9;9H" ESC "[H").cursor(0, 0),
        ScreenCase("ESC [ 0 ; 0 H goes home").write(ESC "[9;9H" ESC "[0;0H").cursor(0, 0),
        ScreenCase("ESC [ f is the same as H").write(ESC "[7;3f").cursor(2, 6),
        ScreenCase("the host's ESC [ 51 ; 72 H reaches the status row and text lands there")
            .fromHost().write(ESC "[51;72HStatus").text(71, 50, "Status").cursor(77, 50),
        ScreenCase("the host's ESC [ 3 ; 81 H reaches the pending-wrap column").fromHost().write(ESC "[3;81H").cursor(80, 2),
        ScreenCase("a tty's ESC [ 51 ; 72 H stops on row 50").write(ESC "[51;72HStatus").text(71, 49, "Status").cursor(77, 49),
        ScreenCase("a tty's ESC [ 3 ; 81 H stops in column 80").write(ESC "[3;81H").cursor(79, 2),
        ScreenCase("a program that ends on ESC [ 51 ; 1 H leaves the shell's lines on the terminal")
            .onLabelledScreen().write(ESC "[51;1H").write("$ ls\r\nfile\r\n")
            .rowsLabelled(0, 46, 2).row(47, "$ ls").row(48, "file").rowsBlank(49, 49).cursor(0, 49),
        ScreenCase("H ignores the region").write(ESC "[5;10r" ESC "[30;2H").region(4, 9).cursor(1, 29),
        ScreenCase("ESC [ 5 A from row 3 goes to row 0").write(ESC "[4;1H" ESC "[5A").cursor(0, 0),
        ScreenCase("ESC [ 5 A from row 3 goes to row 0 also with the region at 10")
            .write(ESC "[11;21r" ESC "[4;1H" ESC "[5A").region(10, 20).cursor(0, 0),
        ScreenCase("ESC [ A moves one row").write(ESC "[4;3H" ESC "[A").cursor(2, 2),
        ScreenCase("ESC [ 99 B stops on the region's bottom").write(ESC "[11;21r" ESC "[99B").region(10, 20).cursor(0, 20),
        ScreenCase("B from the status row goes to the region's bottom").fromHost().write(ESC "[51;5H" ESC "[B").cursor(4, 49),
        ScreenCase("ESC [ C moves one column").write(ESC "[C").cursor(1, 0),
        ScreenCase("ESC [ 0 C moves one column").write(ESC "[0C").cursor(1, 0),
        ScreenCase("ESC [ 1 C moves one column").write(ESC "[1C").cursor(1, 0),
        ScreenCase("ESC [ 200 C stops in column 79").write(ESC "[200C").cursor(79, 0),
        ScreenCase("ESC [ 200 D stops in column 0").write(ESC "[1;50H" ESC "[200D").cursor(0, 0),
        ScreenCase("ESC [ 3 D moves back three").write(ESC "[1;50H" ESC "[3D").cursor(46, 0),
        ScreenCase("C after column 79 cancels the pending wrap")
            .write(ESC "[1;80HX" ESC "[CY").cell(79, 0, 0x0759).rowsBlank(1, 1).cursor(80, 0),
        ScreenCase("ESC [ G goes to column 0").write(ESC "[1;40H" ESC "[G").cursor(0, 0),
        ScreenCase("ESC [ 1 G goes to column 0").write(ESC "[1;40H" ESC "[1G").cursor(0, 0),
        ScreenCase("ESC [ 80 G goes to column 79").write(ESC "[80G").cursor(79, 0),
        ScreenCase("ESC [ 81 G goes to column 79").write(ESC "[81G").cursor(79, 0),
        ScreenCase("ESC [ 12 ` goes to column 11").write(ESC "[12`").cursor(11, 0),
        ScreenCase("ESC [ 2 E from column 40 of row 10").write(ESC "[11;41H" ESC "[2E").cursor(0, 12),
        ScreenCase("ESC [ 2 F from column 40 of row 10").write(ESC "[11;41H" ESC "[2F").cursor(0, 8),
        ScreenCase("ESC [ E moves one row").write(ESC "[11;41H" ESC "[E").cursor(0, 11),
        ScreenCase("ESC [ 5 d goes to row 4").write(ESC "[1;7H" ESC "[5d").cursor(6, 4),
        ScreenCase("ESC [ 51 d stops on the region's bottom").write(ESC "[51d").cursor(0, 49),
        ScreenCase("ESC [ d goes to row 0").write(ESC "[9;9H" ESC "[d").cursor(8, 0),
    });
}

// Whatever the parameters, the cursor stays within rows 0..49 and columns
// 0..79 (the host's own text: 0..50 and 0..80) and the region within rows
// 0..49.
TEST(ControlSequence, PositionsStayOnThePage) {
    // Parameters are 16 bits wide, so 40000 arrives as 40000 - 65536 = -25536. Moving up by that
    // from row 4 gives 25540, clamped to 49; moving down by it falls below 0 and clamps to 0, so
    // each direction needs both limits. A negative region top is raised to 1, but a negative
    // bottom is refused and the cursor stays on (4, 4). The host's ESC [ 52 ; 82 H lands in the
    // pending-wrap column of row 50, so Z first scrolls rows 0..49 and then prints in column 0.
    runScreenCases({
        ScreenCase("a row beyond 50 stops on row 50").write(ESC "[99;5H").cursor(4, 49),
        ScreenCase("a column beyond 80 stops in column 80").write(ESC "[5;200H").cursor(79, 4),
        ScreenCase("the host's row beyond 51 stops on the status row").fromHost().write(ESC "[99;5H").cursor(4, 50),
        ScreenCase("the host's column beyond 81 stops in the pending-wrap column")
            .fromHost().write(ESC "[5;200H").cursor(80, 4),
        ScreenCase("a wrapped negative row and column give the home position").write(ESC "[40000;50000H").cursor(0, 0),
        ScreenCase("the host's largest position prints on row 50 after scrolling the region")
            .fromHost().onLabelledScreen().write(ESC "[52;82HZ").rowsLabelled(0, 48, 1).rowsBlank(49, 49).text(0, 50, "Z")
            .cursor(1, 50),
        ScreenCase("a tty's largest position prints in the last cell")
            .onLabelledScreen().write(ESC "[52;82HZ").rowsLabelled(0, 48, 0).cell(79, 49, 0x075A).cursor(80, 49),
        ScreenCase("a wrapped negative move up goes down and clamps").write(ESC "[5;5H" ESC "[40000A").cursor(4, 49),
        ScreenCase("a wrapped negative move down goes up and clamps").write(ESC "[5;5H" ESC "[40000B").cursor(4, 0),
        ScreenCase("a wrapped negative column clamps").write(ESC "[1;9H" ESC "[40000G").cursor(0, 0),
        ScreenCase("a wrapped negative region top counts as 1").write(ESC "[5;5H" ESC "[40000;10r").region(0, 9).cursor(0, 0),
        ScreenCase("a wrapped negative region bottom is refused").write(ESC "[5;5H" ESC "[3;40000r").cursor(4, 4),
        ScreenCase("a region bottom beyond 50 is refused").write(ESC "[5;5H" ESC "[1;51r").cursor(4, 4),
        ScreenCase("editing on the host's largest position writes nothing outside")
            .fromHost().write(ESC "[99;99H" ESC "[5@" ESC "[5P" ESC "[5X" ESC "[K" ESC "[1K" ESC "[5L" ESC "[5M" ESC "[J")
            .cell(0, 50, 0x0720, 80).cursor(80, 50),
    });
}

TEST(ControlSequence, ScrollRegion) {
    // A region needs its top above its bottom and a bottom of at most 50. Taking one moves the
    // cursor to column 0 of its top row, so a cursor still on (2, 2) marks a refusal. Two rows
    // pass, but the clamp in the next move widens them to three: ESC [ 5 ; 6 r gives 4..5 and ESC
    // [ B makes it 3..5. Rows 0..1 have no room above, so there the bottom grows to 2.
    runScreenCases({
        ScreenCase("ESC [ r gives the full region and the home position").write(ESC "[5;10r" ESC "[7;7H" ESC "[r").cursor(0, 0),
        ScreenCase("ESC [ 5 ; 10 r").write(ESC "[20;20H" ESC "[5;10r").region(4, 9).cursor(0, 4),
        ScreenCase("ESC [ 10 ; 5 r changes nothing").write(ESC "[3;3H" ESC "[10;5r").cursor(2, 2),
        ScreenCase("ESC [ 5 ; 5 r changes nothing").write(ESC "[3;3H" ESC "[5;5r").cursor(2, 2),
        ScreenCase("ESC [ 1 ; 51 r changes nothing").write(ESC "[3;3H" ESC "[1;51r").cursor(2, 2),
        ScreenCase("ESC [ 1 ; 50 r is the full region").write(ESC "[5;10r" ESC "[1;50r").cursor(0, 0),
        ScreenCase("ESC [ 45 r runs to row 49").write(ESC "[45r").region(44, 49).cursor(0, 44),
        ScreenCase("a two-row region is taken, and the next clamp widens it")
            .write(ESC "[5;6r" ESC "[B").region(3, 5).cursor(0, 5),
        ScreenCase("a region of rows 1..2 widens downwards").write(ESC "[1;2r" ESC "[C").region(0, 2).cursor(1, 0),
    });
}

TEST(ControlSequence, Replies) {
    // A position report goes back to counting from 1 with the row first, so cursor(4, 9) answers
    // 10;5, and a pending wrap answers 80 + 1 = 81. The size probe relies on the tty clamp:
    // 999;999 stops at (79, 49) and reads 50;80, which the host's wider limits would not give. The
    // last case mixes ESC Z with two CSI requests, because replies share one queue and must keep
    // the order of their requests.
    runScreenCases({
        ScreenCase("ESC [ 6 n reports row then column").write(ESC "[10;5H" ESC "[6n").reply(ESC "[10;5R").cursor(4, 9),
        ScreenCase("ESC [ 6 n with a pending wrap reports column 81")
            .write(ESC "[50;80HZ" ESC "[6n").reply(ESC "[50;81R").cursor(80, 49),
        ScreenCase("ESC [ 6 n on the status row").fromHost().write(ESC "[51;1H" ESC "[6n").reply(ESC "[51;1R").cursor(0, 50),
        ScreenCase("the size probe reads 50 rows of 80 columns").write(ESC "[999;999H" ESC "[6n").reply(ESC "[50;80R").cursor(79, 49),
        ScreenCase("ESC [ 5 n").write(ESC "[5n").reply(ESC "[0n").cursor(0, 0),
        ScreenCase("ESC [ ? 6 n queues nothing").write(ESC "[?6n").cursor(0, 0),
        ScreenCase("ESC [ n and ESC [ 7 n queue nothing").write(ESC "[n" ESC "[7n").cursor(0, 0),
        ScreenCase("ESC [ c").write(ESC "[c").reply(ESC "[?6c").cursor(0, 0),
        ScreenCase("ESC [ 0 c").write(ESC "[0c").reply(ESC "[?6c").cursor(0, 0),
        ScreenCase("ESC [ 1 c queues nothing").write(ESC "[1c").cursor(0, 0),
        ScreenCase("ESC [ ? c queues nothing").write(ESC "[?c").cursor(0, 0),
        ScreenCase("in ESC [ > c the > ends the sequence and c prints").write(ESC "[>c").row(0, "c").cursor(1, 0),
        ScreenCase("replies queue in order").write(ESC "[5n" ESC "Z" ESC "[2;3H" ESC "[6n")
            .reply(ESC "[0n" ESC "[?6c" ESC "[2;3R").cursor(2, 1),
    });
}

TEST(ControlSequence, OtherFinalsDoNothing) {
    // A byte such as !, space or = is taken as the final, and the rest becomes text: the three
    // sequences leave p, q and 1c, together pq1c. A ? counts right after the bracket; after a
    // digit it ends the sequence in the same way. J disregards the marker, unlike n, c and m. The
    // row labels would give away a scroll if S or T were acted on.
    runScreenCases({
        ScreenCase("modes, S, T and bytes above u")
            .onLabelledScreen().write(ESC "[5;5H" ESC "[?25l" ESC "[?25h" ESC "[4h" ESC "[4l" ESC "[2S" ESC "[2T" ESC "[1v" ESC "[1~")
            .rowsLabelled(0, 49, 0).cursor(4, 4),
        ScreenCase("an intermediate byte ends the sequence; what follows prints")
            .write(ESC "[5!p" ESC "[ q" ESC "[=1c").row(0, "pq1c").cursor(4, 0),
        ScreenCase("ESC [ ? 2 J erases like ESC [ 2 J").onLabelledScreen().write(ESC "[?2J").rowsBlank(0, 49).cursor(0, 0),
        ScreenCase("a private marker only counts first").write(ESC "[1?c").row(0, "c").cursor(1, 0),
    });
}

// Palette indexes 0, 1 and 9 go straight into the attribute without the ANSI reordering, while 196
// and 21 take palette slots, handed out from 15 downwards. In 38;5;196;5;46 the selector is still
// in force at the second 5, so 46 takes the next slot, 14, and the attribute is 0x0E. A 0 drops
// the selector, after which 5 means blink again: 0x87.
TEST(ControlSequence, Rendition) {
    // The background sits in the high four bits and the foreground in the low four; blink sets the
    // top bit. 33 maps to 6 and 44 to 1, giving 0x16, which reverse swaps to 0x61. Bold adds 8, so
    // 1;31 gives 4 + 8 = 0x0C in either order. Half-bright shows foreground 8 even when a colour
    // is set.
    runScreenCases({
        ScreenCase("ESC [ m restores the default").write(ESC "[1;5;7;44m" ESC "[m").attr(0x07).cursor(0, 0),
        ScreenCase("ESC [ 1 ; 31 m").write(ESC "[1;31mA").cell(0, 0, 0x0C41).attr(0x0C).cursor(1, 0),
        ScreenCase("ESC [ 31 ; 1 m").write(ESC "[31;1m").attr(0x0C).cursor(0, 0),
        ScreenCase("ANSI colours map to VGA colours").write(ESC "[33;44m").attr(0x16).cursor(0, 0),
        ScreenCase("ESC [ 91 m gives foreground 12").write(ESC "[91m").attr(0x0C).cursor(0, 0),
        ScreenCase("ESC [ 104 m gives background 9").write(ESC "[104m").attr(0x97).cursor(0, 0),
        ScreenCase("ESC [ 97 ; 100 m").write(ESC "[97;100m").attr(0x8F).cursor(0, 0),
        ScreenCase("ESC [ 39 m sets foreground 7").write(ESC "[32;4;39m").attr(0x07).cursor(0, 0),
        ScreenCase("ESC [ 49 m sets background 0").write(ESC "[45;49m").attr(0x07).cursor(0, 0),
        ScreenCase("ESC [ 21 m clears bold").write(ESC "[1;21m").attr(0x07).cursor(0, 0),
        ScreenCase("ESC [ 22 m clears half-bright").write(ESC "[2;22m").attr(0x07).cursor(0, 0),
        ScreenCase("ESC [ 2 m is half-bright").write(ESC "[2;34m").attr(0x08).cursor(0, 0),
        ScreenCase("ESC [ 4 m leaves the attribute").write(ESC "[4m").attr(0x07).cursor(0, 0),
        ScreenCase("ESC [ 5 m and 25 m").write(ESC "[5m" "a" ESC "[25m" "b").cell(0, 0, 0x8761).cell(1, 0, 0x0762).cursor(2, 0),
        ScreenCase("ESC [ 7 m and 27 m").write(ESC "[7m" "a" ESC "[27m" "b").cell(0, 0, 0x7061).cell(1, 0, 0x0762).cursor(2, 0),
        ScreenCase("reverse with colours").write(ESC "[7;33;44m").attr(0x61).cursor(0, 0),
        ScreenCase("unknown values do nothing").write(ESC "[3;6;8;23;26;50;98;108;200m").attr(0x07).cursor(0, 0),
        ScreenCase("a negative value does nothing").write(ESC "[65535m").attr(0x07).cursor(0, 0),
        ScreenCase("ESC [ ? 1 m, ? 5 m and ? 7 m change nothing")
            .write(ESC "[?1m" ESC "[?5m" ESC "[?7mA").cell(0, 0, 0x0741).cursor(1, 0),
        ScreenCase("ESC [ ? 0 m keeps a colour").write(ESC "[44m" ESC "[?0mA").cell(0, 0, 0x1741).cursor(1, 0),
        ScreenCase("ESC [ 38 ; 5 ; 196 m takes a palette slot").write(ESC "[38;5;196m").attr(0x0F).cursor(0, 0),
        ScreenCase("ESC [ 48 ; 5 ; 21 m takes a palette slot").write(ESC "[48;5;21m").attr(0xF7).cursor(0, 0),
        ScreenCase("ESC [ 38 ; 5 m reads index 0").write(ESC "[38;5m").attr(0x00).cursor(0, 0),
        ScreenCase("the selector stays: a later 5 takes a colour, not blink")
            .write(ESC "[38;5;196;5;46m").attr(0x0E).cursor(0, 0),
        ScreenCase("0 ends the selector: the next 5 is blink").write(ESC "[38;5;1;0;5m").attr(0x87).cursor(0, 0),
        ScreenCase("48 switches the selector to the background").write(ESC "[38;5;9;48;5;1m").attr(0x19).cursor(0, 0),
        ScreenCase("38 ; 2 is half-bright followed by ordinary values").write(ESC "[38;2;1m").attr(0x0F).cursor(0, 0),
        ScreenCase("38 ; 2 alone is half-bright").write(ESC "[38;2m").attr(0x08).cursor(0, 0),
        ScreenCase("erase after a colour change uses the new background")
            .write("abc" ESC "[44m" ESC "[2K").cell(0, 0, 0x1720, 80).cursor(3, 0),
    });
}

// CSI ? 25 l and h: the console's own cursor visibility, which only a full
// reset puts back and no save or restore keeps.
TEST(ControlSequence, CursorVisibility) {
    struct Case {
        const char* name;
        // A | cuts the input into separate writes and is not sent itself, so no case here can feed
        // that character.
        std::string bytes;
        bool hidden;
    };
    // The show and reset cases hide the cursor first, so that an h or a reset without effect would
    // fail. Save and restore are tried both ways: hiding after ESC 7 outlasts ESC 8, and showing
    // after CSI s outlasts CSI u, which holds only if the flag stays out of the saved block.
    const Case cases[] = {
        {"? 25 l hides", ESC "[?25l", true},
        {"? 25 h shows again", ESC "[?25l" ESC "[?25h", false},
        {"25 among other modes counts", ESC "[?1049;25;7l", true},
        {"the last of two settings in one sequence holds", ESC "[?25;25l" ESC "[?25;1h", false},
        {"without ? it is an ANSI mode, not the cursor", ESC "[25l", false},
        {"another private mode leaves it", ESC "[?25l" ESC "[?1h" ESC "[?7h", true},
        {"ESC c shows it again", ESC "[?25l" ESC "c", false},
        {"ESC 7 and ESC 8 neither keep nor put it back", ESC "7" ESC "[?25l" ESC "8", true},
        {"CSI s and CSI u neither", ESC "[?25l" ESC "[s" ESC "[?25h" ESC "[u", false},
        {"split over single bytes", "\033|[|?|2|5|l", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case keeps a cursor hidden by one from carrying over into the
        // next.
        FourConsoles machine;
        std::string bytes = c.bytes;
        size_t bar;
        // Pieces come off the front of the copy: the split case makes five writes here, and its
        // last byte, l, goes in below, so the parser must keep its state between calls. Input
        // without a | skips the loop and goes in whole.
        while ((bar = bytes.find('|')) != std::string::npos) {
            feed(machine.console(), bytes.substr(0, bar));
            bytes.erase(0, bar + 1);
        }
        feed(machine.console(), bytes);
        EXPECT_EQ(machine.console().cursorHidden != 0, c.hidden);
        EXPECT_EQ(machine.consoles[1].cursorHidden, 0);  // a console of its own
    }
}
