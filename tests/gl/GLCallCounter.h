#pragma once
// Counts the calls of one GL entry point while the counter lives, by putting a stub in glad's pointer for it.
// The stub does nothing, so a test can also prove that a call is not made at all.

#include <glad/gl.h>

#include <type_traits>

template <auto& Entry>
class GLCallCounter
{
public:
    GLCallCounter() : mSaved(Entry)
    {
        sCount = 0;
        Entry = &Stub<Proc>::Call;
    }
    ~GLCallCounter() { Entry = mSaved; }
    GLCallCounter(const GLCallCounter&) = delete;
    GLCallCounter& operator=(const GLCallCounter&) = delete;

    int Count() const { return sCount; }

private:
    using Proc = std::remove_reference_t<decltype(Entry)>;

    template <typename P>
    struct Stub;
    template <typename R, typename... Args>
    struct Stub<R (*)(Args...)>
    {
        static R Call(Args...)
        {
            ++sCount;
            if constexpr (!std::is_void_v<R>)
                return R{};
        }
    };

    static inline int sCount = 0;
    Proc mSaved;
};
