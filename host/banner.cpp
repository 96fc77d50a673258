// The start-up banner of each console and the report of a tty that ended.
#include "host/banner.h"

#include <stdio.h>

#include "pc/tty_backend.h"

namespace {

const char bannerFormat[] =
    "\033c\033[1;1H\033[0;40;37m\033[2J"
    "\033[51;1H\033[1;37;44m\033[Ktty%d\033[21;30m|\033[51;72H|\033[1;37mDos\033[21;30m|\033[1;37meXit"
    "\033[1;1H\033[1;33mLaunching Linux simulation with %d virtual terminals.\033[K\r\n"
    "\033[21;33mRunning on %s, in 16-bit real mode on DOS 5.00\033[K\r\n"
    "\033[0;37m\r\n";

const char measuredFormat[] = "%.1f MHz CPU (measured)";
const char notMeasuredFormat[] = "%s CPU (clock not measured)";

// Bright red on the banner's black, then the banner's grey again.
const char openFailureFormat[] = "\033[1;31m%s (answer %d).\033[0;37m\r\n";

// By the negative handle the service answered: -1, -2, -3, -4.
constexpr const char* openFailureReasons[] = {
    "The tty service refused this tty: none free (VTHOST running?)",
    "No tty service is loaded: load TTYSVC first",
    "No bridge answers TTYSVC's serial line: start vthost-bridge",
    "The bridge refused TTYSVC's token: load TTYSVC with the right one",
};
static_assert(TtyOpenRefused == -1 && TtyOpenNoService == -2 && TtyOpenNoBridge == -3 && TtyOpenTokenRefused == -4,
              "the reasons stand in the order of the answers");

// The longest text each format can give: two numbers of at most six
// characters ("-32768"), the processor line of at most its buffer less one,
// the longest reason (the fallback is shorter); the conversions themselves
// only shorten them.
const size_t numberCharacters = 6;
const size_t processorCapacity = 48;
constexpr size_t longestReason() {
    size_t longest = 0;
    for (const char* reason : openFailureReasons) {
        size_t length = 0;
        while (reason[length] != '\0') ++length;
        if (length > longest) longest = length;
    }
    return longest;
}
static_assert(sizeof bannerFormat + 2 * numberCharacters + processorCapacity <= bannerCapacity,
              "a banner fits into the main program's buffer");
static_assert(sizeof openFailureFormat + longestReason() + numberCharacters <= bannerCapacity,
              "an open failure fits into the main program's buffer");

const char endReportFormat[] = "\033[0m\r\nSimulation ended in tty%d [nread=%d,errno=%u]\r\n";

}  // namespace

void formatBanner(char* text, size_t capacity, int16_t ttyNumber, int16_t terminals, double cpuMhz,
                  const char* processorClass) {
    char processor[processorCapacity];
    if (cpuMhz == 0)
        snprintf(processor, sizeof processor, notMeasuredFormat, processorClass);
    else
        snprintf(processor, sizeof processor, measuredFormat, cpuMhz);
    snprintf(text, capacity, bannerFormat, int(ttyNumber), int(terminals), processor);
}

void formatEndReport(char* text, size_t capacity, int16_t ttyNumber, uint16_t count, uint16_t error) {
    snprintf(text, capacity, endReportFormat, int(ttyNumber), int(int16_t(count)),
             unsigned(error));
}

void formatOpenFailure(char* text, size_t capacity, int16_t handle) {
    uint16_t reason = uint16_t(-1 - handle);
    snprintf(text, capacity, openFailureFormat,
             reason < 4 ? openFailureReasons[reason] : "The tty service did not open this tty", int(handle));
}
