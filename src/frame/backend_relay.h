// A backend that hands every call on to another one: the base of a backend that watches
// the calls (a tracer, a timer) and overrides only those it watches.
#pragma once

#include "frame/backend.h"

namespace musicbox {

// Calls go down through the relay, but events do not come back up through it, so a derived class
// sees what the host asks for and not what the native side reports. An override that still wants
// the effect must make the call itself, on its own reference to the backend or through the base
// method, since next_ is private.
class BackendRelay : public Backend {
public:
    // Only binds the reference and calls nothing on it: a derived class may pass its own member,
    // as TimedBackend does with desktop_, and that member is constructed after this base.
    explicit BackendRelay(Backend& next) : next_(next) {}

    // The next backend gets the host's input itself, so its reports reach the host directly.
    void Attach(HostInput& input) override { next_.Attach(input); }
    Rect PrimaryScreen() override { return next_.PrimaryScreen(); }
    Rect WorkArea() override { return next_.WorkArea(); }
    void CreateWindow(const Rect& placement) override { next_.CreateWindow(placement); }
    void DestroyWindow() override { next_.DestroyWindow(); }
    void PlaceWindow(const Rect& placement) override { next_.PlaceWindow(placement); }
    void ShowWindow(bool visible, bool minimized) override { next_.ShowWindow(visible, minimized); }
    void SetWindowTitle(const Text& title) override { next_.SetWindowTitle(title); }
    void RestoreWindow() override { next_.RestoreWindow(); }
    void MinimizeWindow() override { next_.MinimizeWindow(); }
    void CreateControl(const FormControl& row, const std::string& address) override {
        next_.CreateControl(row, address);
    }
    void DestroyControl(ControlId id) override { next_.DestroyControl(id); }
    void PlaceControl(ControlId id, const Rect& placement) override {
        next_.PlaceControl(id, placement);
    }
    void ShowControl(ControlId id, bool visible) override { next_.ShowControl(id, visible); }
    void SetControlCaption(ControlId id, const Text& caption) override {
        next_.SetControlCaption(id, caption);
    }
    void RepaintControl(ControlId id) override { next_.RepaintControl(id); }
    void StartTimer(ControlId timer, int period) override { next_.StartTimer(timer, period); }
    void StopTimer(ControlId timer) override { next_.StopTimer(timer); }
    void RunLoop() override { next_.RunLoop(); }
    void QuitLoop() override { next_.QuitLoop(); }
    void QueueWindowDestruction() override { next_.QueueWindowDestruction(); }
    void BeginInteractiveMove() override { next_.BeginInteractiveMove(); }
    void BeginInteractiveResize(ResizeEdge edge) override { next_.BeginInteractiveResize(edge); }
    // Returns only when the box has closed. Until then the host may handle timers and tray events
    // and call this same relay again, so state kept by an override must stand nested calls.
    int ShowYesNoBox(const Text& text, const Text& title) override {
        return next_.ShowYesNoBox(text, title);
    }
    bool SetTrayIcon(const Bytes& iconFile, const Text& tip) override {
        return next_.SetTrayIcon(iconFile, tip);
    }
    void RemoveTrayIcon() override { next_.RemoveTrayIcon(); }
    bool TrayHostPresent() override { return next_.TrayHostPresent(); }
    // Backend has a default for this one, as for TraceEvent: without the override the class would
    // still compile, but would answer true whatever the next backend says.
    bool PlacesWindow() override { return next_.PlacesWindow(); }
    void PopupTrayMenu() override { next_.PopupTrayMenu(); }
    bool OpenUri(const std::string& url) override { return next_.OpenUri(url); }
    bool OpenWithHtmlHandler(const std::string& url) override {
        return next_.OpenWithHtmlHandler(url);
    }
    Bytes HttpReadFile(const std::string& url) override { return next_.HttpReadFile(url); }
    void TraceEvent(ControlId control, EventId event) override { next_.TraceEvent(control, event); }

private:
    // Not owned; it must outlive every call made on the relay.
    Backend& next_;
};

}  // namespace musicbox
