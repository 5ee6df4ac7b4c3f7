#pragma once

#include <juce_core/juce_core.h>
#include <ostream>
#include <utility>

namespace vh
{

// A text that more than one thread writes and reads: the host may name the current preset or the
// track from its own thread (state restore, program change, track properties) while the editor or
// a module's display reads it on the message thread. Every access copies under a short spin lock
// (a reference-count increment); the old text is released outside the lock. The audio thread never
// touches it.
class GuardedString
{
public:
    GuardedString() = default;
    GuardedString (const char* text) : value (text) {}
    GuardedString (juce::String text) : value (std::move (text)) {}
    GuardedString (const GuardedString& other) : value (other.get()) {}

    GuardedString& operator= (const GuardedString& other)
    {
        if (this != &other)
            set (other.get());
        return *this;
    }

    juce::String get() const
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        return value;
    }

    void set (juce::String newValue)
    {
        const juce::SpinLock::ScopedLockType hold (lock);
        std::swap (value, newValue);
    }

    operator juce::String() const { return get(); }
    bool isEmpty() const { return get().isEmpty(); }
    bool isNotEmpty() const { return get().isNotEmpty(); }

    GuardedString& operator= (const juce::String& newValue) { set (newValue); return *this; }
    GuardedString& operator= (const char* newValue) { set (juce::String (newValue)); return *this; }

    friend bool operator== (const GuardedString& a, const GuardedString& b) { return a.get() == b.get(); }
    friend bool operator== (const GuardedString& a, const juce::String& b) { return a.get() == b; }
    friend bool operator== (const juce::String& a, const GuardedString& b) { return a == b.get(); }
    friend bool operator== (const GuardedString& a, const char* b) { return a.get() == b; }
    friend bool operator!= (const GuardedString& a, const juce::String& b) { return a.get() != b; }
    friend bool operator!= (const juce::String& a, const GuardedString& b) { return a != b.get(); }
    friend bool operator!= (const GuardedString& a, const char* b) { return a.get() != b; }

    friend std::ostream& operator<< (std::ostream& out, const GuardedString& s)
    {
        return out << s.get().toStdString();
    }

private:
    mutable juce::SpinLock lock;
    juce::String value;
};

} // namespace vh
