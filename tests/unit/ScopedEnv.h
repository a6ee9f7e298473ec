#pragma once
// An environment variable set or removed for the lifetime of the object, and put back as it was afterwards.

#include <cstdlib>
#include <string>

namespace test
{
class ScopedEnv
{
public:
    // A null value removes the variable; without overwrite a variable that is already set keeps its value.
    ScopedEnv(const char* name, const char* value, bool overwrite = true) : mName(name)
    {
        const char* previous = std::getenv(name);
        mHadValue = previous != nullptr;
        if (mHadValue)
            mPrevious = previous;
        if (value == nullptr)
            unsetenv(name);
        else
            setenv(name, value, overwrite ? 1 : 0);
    }

    ~ScopedEnv()
    {
        if (mHadValue)
            setenv(mName.c_str(), mPrevious.c_str(), 1);
        else
            unsetenv(mName.c_str());
    }

    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string mName;
    std::string mPrevious;
    bool mHadValue;
};
}
