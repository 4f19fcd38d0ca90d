// The program's start, its creation handler, its exit routine and the splash timers.
#pragma once

#include <span>
#include <string>

#include "frame/host.h"

namespace musicbox {

int ProgramMain(Host& host);
void SetUpMainWindow(Host& host);
void EnableSystemMenu(Host& host);
void ReleaseGlobals();

void RevealSplash(Host& host);
void SwitchToMainPage(Host& host);

// Every (control, event) pair of the form that has a handler.
std::span<const Binding> FormBindings();

// Runs the whole program on a backend: the start routine, then the exit routine once.
// Returns the process's exit code. A test may give other bindings than the form's.
int RunProgram(Backend& backend, const std::string& vendorHost,
               std::span<const Binding> bindings = FormBindings());
// The same on a host that the caller has made on its backend, and can look at meanwhile.
int RunProgram(Host& host);

}  // namespace musicbox
