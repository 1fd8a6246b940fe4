#pragma once

#include <type_traits>
#include <utility>

// Installs a value at one of the program's install points for as long as it lives and puts back
// the value it replaced when it goes. Every install point has the same shape: a setter that takes
// the new value and returns the one it replaces (SetAppServices, SetFileSystem,
// SetMessageBoxHandler, SetFrameServices, SetCliServices, SetMainFrame), and a getter that never
// hands out null but falls back to a default of its own while nothing is installed.
//
//     CScopedInstall<SetFileSystem> install(&fakeFileSystem);
//
// As a member it installs the object that owns it for that object's lifetime. Scopes nest: an
// inner install is undone before the outer one.
template <auto Setter> class CScopedInstall {
public:
    using Value = std::invoke_result_t<decltype(Setter), std::nullptr_t>;

    explicit CScopedInstall(Value value) : m_previous(Setter(std::move(value))) {}
    ~CScopedInstall() { Setter(std::move(m_previous)); }
    CScopedInstall(const CScopedInstall&) = delete;
    CScopedInstall& operator=(const CScopedInstall&) = delete;

    // What was in force before; it comes back at scope end.
    const Value& Previous() const { return m_previous; }

private:
    Value m_previous;
};
