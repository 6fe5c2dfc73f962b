#pragma once

#include "ui/Object.h"

#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace tk {
class View;
class Window;
} // namespace tk

namespace tk::host {

class NativeOverlays;

// Puts a native text input over the text field or text view that is the first
// responder, so that a person types with the desktop's keyboard, input
// methods (Chinese included), selection and clipboard: a GtkEntry for a text
// field, a GtkTextView for a text view, in the view's font, colour and
// alignment, at its frame (through NativeOverlays), focused.
//
// The two stay in step both ways: the edits in the native input reach the
// view on the next run-loop turn as one edit of the user's
// (TextInput::replaceTextFromUser, so delegates and editing events follow);
// Return in an entry is the Return key of the field (insertText("\n")); a
// change the program makes (setText), or text the automation driver types,
// shows in the native input at the next update. When the view stops being
// first responder, or leaves the window on show, the native input goes away.
class TextInputBridge {
public:
    explicit TextInputBridge(NativeOverlays& overlays);
    ~TextInputBridge();
    TextInputBridge(const TextInputBridge&) = delete;
    TextInputBridge& operator=(const TextInputBridge&) = delete;

    void update(const Window* shown);
    // The view whose text the native input shows now (the renderer leaves
    // that text out).
    bool isEditingNatively(const View& view) const { return view_.is(&view); }
    GtkWidget* nativeWidget() const { return widget_; }

private:
    void start(View& view);
    void stop();
    std::string nativeText() const;
    void setNativeText(const std::string& text);
    // Hands the native input's text to the view as the user's edit.
    void flush();
    static void onChanged(void* source, void* self);
    static void onActivate(void* entry, void* self);

    NativeOverlays& overlays_;
    WeakRef<View> view_;
    GtkWidget* widget_ = nullptr; // owned by the overlays while attached
    std::string lastText_;
    bool syncing_ = false;
    bool syncPosted_ = false;
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
};

} // namespace tk::host
