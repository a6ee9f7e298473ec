#pragma once
// Standard output on a pseudo-terminal in raw mode, so that code which looks for a console finds one; the bytes
// written to it are read back from the master side.

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace test
{
class TerminalCapture
{
public:
    TerminalCapture()
    {
        fflush(stdout);
        if (openpty(&mMaster, &mSlave, nullptr, nullptr, nullptr) != 0)
            return;
        // Raw mode: no "\n" to "\r\n" translation, the bytes arrive as written.
        termios mode{};
        tcgetattr(mSlave, &mode);
        cfmakeraw(&mode);
        tcsetattr(mSlave, TCSANOW, &mode);
        mSavedStdout = dup(STDOUT_FILENO);
        dup2(mSlave, STDOUT_FILENO);
    }

    ~TerminalCapture()
    {
        Text();
        if (mSlave >= 0)
            close(mSlave);
        if (mMaster >= 0)
            close(mMaster);
    }

    TerminalCapture(const TerminalCapture&) = delete;
    TerminalCapture& operator=(const TerminalCapture&) = delete;

    bool Ready() const { return mSavedStdout >= 0; }

    // Everything written since construction, unchanged. Puts standard output back.
    std::string Text()
    {
        if (mSavedStdout < 0)
            return mText;
        fflush(stdout);
        dup2(mSavedStdout, STDOUT_FILENO);
        close(mSavedStdout);
        mSavedStdout = -1;
        pollfd readable{mMaster, POLLIN, 0};
        char chunk[4096];
        while (poll(&readable, 1, 100) == 1 && (readable.revents & POLLIN) != 0)
        {
            const ssize_t got = read(mMaster, chunk, sizeof(chunk));
            if (got <= 0)
                break;
            mText.append(chunk, static_cast<size_t>(got));
        }
        return mText;
    }

private:
    int mMaster = -1;
    int mSlave = -1;
    int mSavedStdout = -1;
    std::string mText;
};
}
