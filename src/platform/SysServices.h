#pragma once
// The operating-system services behind the program's system helpers, held
// once per process. Start-up keeps the Linux defaults for starting programs
// and listing processes and installs the widget layer's dialogs and
// keyboard state; tests install fakes with TSysServicesScope.

class IKeyboardState;
class IProcessSource;
class IProgramRunner;
class IUserDialogs;

struct TSysServices {
    IProgramRunner* runner = nullptr;
    IProcessSource* processes = nullptr;
    IUserDialogs* dialogs = nullptr;    // none: boxes are not shown, choosers cancel
    IKeyboardState* keyboard = nullptr; // none: no key reads as held
};

// The services in use. Runner and process source are never null: they
// default to the Linux implementations.
const TSysServices& SysServices();

// Replaces the services; a null runner or process source selects the Linux
// default. Called from the user-interface thread at start-up.
void SetSysServices(const TSysServices& services);

// Installs services for the lifetime of the scope and restores the previous
// ones afterwards (tests).
class TSysServicesScope {
public:
    explicit TSysServicesScope(const TSysServices& services);
    ~TSysServicesScope();
    TSysServicesScope(const TSysServicesScope&) = delete;
    TSysServicesScope& operator=(const TSysServicesScope&) = delete;

private:
    TSysServices m_previous;
};
