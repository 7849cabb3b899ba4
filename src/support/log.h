// The update log: /var/log/update.log and the console.
//
// A message goes to the log file with a "YYYY-MM-DD hh:mm:ss[file line]" prefix and to
// standard output without it. Messages carry their own line ends: write "done!\n" for
// a line, "reboot now..." for text that leaves the line open.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

// The log file; nullptr while it is not open (messages then reach the console only).
extern FILE* LogFile;

enum LogSinks : int {
    LOG_SINK_FILE = 1,
    LOG_SINK_CONSOLE = 2,
    LOG_SINK_BOTH = 3,
};

void UPDATE_LogWrite(int sinks, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Both sinks.
#define UPDATE_LOG(...) UPDATE_LogWrite(LOG_SINK_BOTH, __FILE_NAME__, __LINE__, __VA_ARGS__)
// Log file only.
#define UPDATE_LOG_FILE(...) UPDATE_LogWrite(LOG_SINK_FILE, __FILE_NAME__, __LINE__, __VA_ARGS__)
// Console only (never in the log file).
#define UPDATE_LOG_CONSOLE(...) \
    UPDATE_LogWrite(LOG_SINK_CONSOLE, __FILE_NAME__, __LINE__, __VA_ARGS__)

// The log file's path.
inline constexpr const char* UPDATE_LOG_PATH = "/var/log/update.log";

// Opens the log file for appending (closing any open one first). 0 or -1.
int UPDATE_OpenLog();
// Closes the log file if it is open.
void UPDATE_CloseLog();

// The clock of the log prefix; tests fix it. nullptr restores time(2).
void UPDATE_SetLogClock(time_t (*clock)());

// The log file's size now, or -1 when there is none: a mark for UPDATE_LogLastLineSince.
long UPDATE_LogMark();
// The last non-empty line that others (a client's error output) appended to the log
// since `mark`, without its line end; "" when there is none.
std::string UPDATE_LogLastLineSince(long mark);
