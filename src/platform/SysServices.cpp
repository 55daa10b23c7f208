/*
 * Keeps one process-wide TSysServices, created on first use with the Linux runner and process
 * source. Every replacement passes through WithDefaults, so those two pointers are never null.
 */
#include "SysServices.h"

#include "ProcessList.h"
#include "ProgramRunner.h"

namespace {

TSysServices WithDefaults(TSysServices services) {
    static TDetachedProgramRunner runner;
    static TProcProcessSource processes;
    if (!services.runner) services.runner = &runner;
    if (!services.processes) services.processes = &processes;
    return services;
}

TSysServices& Current() {
    static TSysServices services = WithDefaults({});
    return services;
}

} // namespace

const TSysServices& SysServices() {
    return Current();
}

void SetSysServices(const TSysServices& services) {
    Current() = WithDefaults(services);
}

// m_previous copies the whole set, so nested scopes restore in reverse order.
TSysServicesScope::TSysServicesScope(const TSysServices& services) : m_previous(Current()) {
    SetSysServices(services);
}

TSysServicesScope::~TSysServicesScope() {
    Current() = m_previous;
}
