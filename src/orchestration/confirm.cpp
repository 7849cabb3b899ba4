/*
 * Asks the operator for a yes or no and takes anything unclear as a no. The terminal is switched
 * to raw mode for the answer, so keys arrive one by one and UPDATE_ReadLine does the echo and the
 * editing itself. The saved settings are back in place before the answer is judged.
 */
#include "orchestration/confirm.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/log.h"

namespace {

constexpr char kBackspace = 8;
constexpr char kEscape = 27;
constexpr char kReturn = 13;

// Puts the saved attributes back on every way out of the question.
class TerminalRestore {
  public:
    // Keeps only the pointer, so the saved attributes must outlive this object; null means there
    // is nothing to restore.
    explicit TerminalRestore(const termios* saved) : saved_(saved) {}
    ~TerminalRestore() {
        if (saved_ != nullptr) {
            tcsetattr(STDIN_FILENO, TCSANOW, saved_);
        }
    }
    TerminalRestore(const TerminalRestore&) = delete;
    TerminalRestore& operator=(const TerminalRestore&) = delete;

  private:
    const termios* saved_;
};

// One character, or false at the end of the input (or a read error).
bool ReadChar(char* c) {
    for (;;) {
        ssize_t n = read(STDIN_FILENO, c, 1);
        if (n == 1) {
            return true;
        }
        // A signal that interrupts the read is not the end of the input, so the read is repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return false;
    }
}

}  // namespace

int UPDATE_ReadLine(char* buffer) {
    size_t cursor = 0;
    bool escape = false;
    bool bracket = false;
    char c = 0;
    while (ReadChar(&c)) {
        // Raw mode delivers the return key as 13. A line feed is ignored, so piped input of y and
        // a line feed reaches the end of the input and gives -1.
        if (c == kReturn) {
            buffer[cursor] = '\0';
            return 0;
        }
        if (c == kBackspace) {
            if (cursor > 0) {
                --cursor;
                // Steps back, overwrites the character with a space and steps back again; at
                // cursor 0 nothing is erased, which protects the prompt.
                UPDATE_LOG_CONSOLE("\b \b");
            }
        } else if (c == kEscape) {
            escape = true;
        } else if (c == '[') {
            if (escape) {
                bracket = true;
            }
        } else if (c >= 'A' && c <= 'D' && bracket) {
            escape = false;
            bracket = false;
        } else if (c >= 0x20 && c <= 0x7e && cursor < CONFIRM_ANSWER_CHARS) {
            // Past the answer's room nothing is stored or echoed.
            buffer[cursor++] = c;
            UPDATE_LOG_CONSOLE("%c", c);
        }
    }
    buffer[cursor] = '\0';
    return -1;
}

int UPDATE_Confirm() {
    char answer[CONFIRM_BUFFER_SIZE] = {0};
    termios saved{};
    bool isTerminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);

    UPDATE_LOG_CONSOLE(
        "\r\nplease make sure the device will not be powered off or rebooted while updating!");
    UPDATE_LOG_CONSOLE("\r\nplease confirm (y/n):");
    int lineRet;
    {
        TerminalRestore restore(isTerminal ? &saved : nullptr);
        // TCSAFLUSH drops keys typed before the question, so they cannot answer it. A failure here
        // is only logged, and the answer is still read.
        if (!isTerminal || tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
            UPDATE_LOG_FILE("Set Attributes First Failed!\n");
        }
        termios raw = quiet;
        // Raw mode also turns off the signal keys: Ctrl-C arrives as byte 3 and is ignored, rather
        // than ending the process with the terminal still raw.
        cfmakeraw(&raw);
        if (!isTerminal || tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
            UPDATE_LOG_FILE("Set Attributes Second Failed!\n");
        }
        lineRet = UPDATE_ReadLine(answer);
    }
    answer[CONFIRM_ANSWER_CHARS] = '\0';
    if (lineRet != 0) {
        return -1;
    }
    // The match is exact and case-sensitive: Y, or yes with a trailing space, counts as a no.
    return std::strcmp(answer, "yes") == 0 || std::strcmp(answer, "y") == 0 ? 0 : -1;
}
