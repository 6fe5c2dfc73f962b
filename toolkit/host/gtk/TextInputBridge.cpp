/*
 * Mirrors the first-responder text field or text view with a native GtkEntry or GtkTextView.
 * update() decides from the responder and the shown window whether to start, switch or stop, and
 * pushes program-side text changes into the native widget. Native edits fire onChanged, which
 * posts one flush to the next run-loop turn; the flush hands the native text to the view through
 * replaceTextFromUser. lastText_ is the text both sides last agreed on. syncing_ silences the
 * change signals the bridge's own writes cause, and syncPosted_ keeps at most one flush pending.
 */
#include "host/gtk/TextInputBridge.h"

#include "foundation/RunLoop.h"
#include "host/gtk/NativeOverlays.h"
#include "ui/TextField.h"
#include "ui/TextInput.h"
#include "ui/TextView.h"
#include "ui/Window.h"

#include <gtk/gtk.h>

#include <fmt/format.h>

namespace tk::host {

namespace {

// Maps to GtkEditable's 0–1 alignment; Left and any other value give 0.
float xAlign(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Center: return 0.5f;
    case TextAlignment::Right: return 1.0f;
    default: return 0.0f;
    }
}

// Components in 0–1 are scaled to 0–255 and rounded, so red 0.5 gives 128; alpha stays fractional.
std::string cssColor(const Color& c)
{
    return fmt::format("rgba({},{},{},{})", static_cast<int>(c.red * 255 + 0.5), static_cast<int>(c.green * 255 + 0.5),
                       static_cast<int>(c.blue * 255 + 0.5), c.alpha);
}

// The look of the native input: transparent, so the view's own background and
// border (drawn by the renderer) show around the text; the view's font and colour.
void style(GtkWidget* widget, const Font& font, const Color& color, const std::string& padding)
{
    // The doubled braces are fmt's escape for CSS's literal braces.
    std::string css = fmt::format(
        "* {{ background: none; background-color: transparent; border: none; box-shadow: none; outline: none;"
        " min-height: 0; color: {}; font-family: \"{}\"; font-size: {}px; font-weight: {}; padding: {}; }}",
        cssColor(color), font.familyName(), font.size, font.isBold() ? "bold" : "normal", padding);
    // The style contexts keep their own references, so the unref at the end releases only this
    // function's.
    GtkCssProvider* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, css.c_str(), -1);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(provider),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (GTK_IS_TEXT_VIEW(widget) || GTK_IS_ENTRY(widget)) {
        // The inner text node of an entry or text view has its own style.
        for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
            gtk_style_context_add_provider(gtk_widget_get_style_context(child), GTK_STYLE_PROVIDER(provider),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(provider);
}

} // namespace

TextInputBridge::TextInputBridge(NativeOverlays& overlays)
    : overlays_(overlays)
{
}

TextInputBridge::~TextInputBridge()
{
    stop();
}

void TextInputBridge::update(const Window* shown)
{
    View* responder = View::firstResponder();
    // Only a TextField or TextView in the shown window is edited natively; anything else tears the
    // input down.
    bool editable = responder && shown && responder->window() == shown &&
                    (dynamic_cast<TextField*>(responder) || dynamic_cast<TextView*>(responder));
    if (!editable) {
        stop();
        return;
    }
    // A new responder replaces the widget; stop() first flushes any pending edit to the old view.
    if (!view_.is(responder)) {
        stop();
        start(*responder);
    }
    const std::string& text = dynamic_cast<TextInput&>(*responder).text();
    // While a user edit is still pending, the view's text still equals lastText_, so the native
    // input is not overwritten.
    if (text != lastText_) {
        // The program (or the automation driver) changed the text.
        lastText_ = text;
        setNativeText(text);
    }
}

void TextInputBridge::start(View& view)
{
    if (auto* field = dynamic_cast<TextField*>(&view)) {
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_has_frame(GTK_ENTRY(entry), FALSE);
        gtk_entry_set_visibility(GTK_ENTRY(entry), !field->isSecureTextEntry());
        if (!field->placeholder().empty())
            gtk_entry_set_placeholder_text(GTK_ENTRY(entry), field->placeholder().c_str());
        gtk_editable_set_alignment(GTK_EDITABLE(entry), xAlign(field->textAlignment()));
        // The same text insets as the renderer draws with.
        const char* padding = field->borderStyle() == TextField::BorderStyle::RoundedRect ? "0 7px"
                              : field->borderStyle() == TextField::BorderStyle::None     ? "0"
                                                                                          : "0 2px";
        style(entry, field->font(), field->textColor(), padding);
        g_signal_connect(entry, "changed", G_CALLBACK(&TextInputBridge::onChanged), this);
        g_signal_connect(entry, "activate", G_CALLBACK(&TextInputBridge::onActivate), this);
        widget_ = entry;
    } else {
        auto& textView = dynamic_cast<TextView&>(view);
        GtkWidget* native = gtk_text_view_new();
        gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(native), GTK_WRAP_WORD_CHAR);
        gtk_text_view_set_left_margin(GTK_TEXT_VIEW(native), 5);
        gtk_text_view_set_right_margin(GTK_TEXT_VIEW(native), 5);
        gtk_text_view_set_top_margin(GTK_TEXT_VIEW(native), 8);
        gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(native), 8);
        gtk_text_view_set_editable(GTK_TEXT_VIEW(native), textView.isEditable());
        GtkJustification justification = textView.textAlignment() == TextAlignment::Center ? GTK_JUSTIFY_CENTER
                                         : textView.textAlignment() == TextAlignment::Right ? GTK_JUSTIFY_RIGHT
                                                                                            : GTK_JUSTIFY_LEFT;
        gtk_text_view_set_justification(GTK_TEXT_VIEW(native), justification);
        style(native, textView.font(), textView.textColor(), "0");
        // A text view reports changes through its buffer, so the handler is connected there;
        // stop() disconnects it there too.
        g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(native)), "changed",
                         G_CALLBACK(&TextInputBridge::onChanged), this);
        widget_ = native;
    }
    view_ = WeakRef<View>(&view);
    lastText_ = dynamic_cast<TextInput&>(view).text();
    // widget_ must be set before this call, since setNativeText writes nothing without a widget.
    setNativeText(lastText_);
    overlays_.attach(view, widget_);
    // Focus sends the desktop keyboard and input methods to the native widget.
    gtk_widget_grab_focus(widget_);
}

void TextInputBridge::stop()
{
    if (!widget_)
        return;
    // Flushing first lets a pending edit reach the view before the widget goes.
    flush();
    GtkWidget* widget = widget_;
    widget_ = nullptr;
    view_ = nullptr;
    lastText_.clear();
    // Handlers are disconnected before detach, so removing the widget calls nothing back into this
    // bridge.
    g_signal_handlers_disconnect_by_data(widget, this);
    if (GTK_IS_TEXT_VIEW(widget))
        g_signal_handlers_disconnect_by_data(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), this);
    overlays_.detach(widget);
}

std::string TextInputBridge::nativeText() const
{
    if (!widget_)
        return {};
    // A GtkEntry is a GtkEditable; any other widget here is a text view.
    if (GTK_IS_EDITABLE(widget_))
        return gtk_editable_get_text(GTK_EDITABLE(widget_));
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget_));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // The returned string is newly allocated and must be g_free'd.
    char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

void TextInputBridge::setNativeText(const std::string& viewText)
{
    // GTK takes nothing but valid UTF-8 (the views keep their text so; this
    // holds whatever they are handed).
    const std::string text = validText(viewText);
    // Equal text is skipped, which leaves the cursor and selection alone and fires no change
    // signals.
    if (!widget_ || nativeText() == text)
        return;
    // onChanged ignores the signals these writes fire.
    syncing_ = true;
    if (GTK_IS_EDITABLE(widget_)) {
        gtk_editable_set_text(GTK_EDITABLE(widget_), text.c_str());
        gtk_editable_set_position(GTK_EDITABLE(widget_), -1);
    } else {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget_));
        gtk_text_buffer_set_text(buffer, text.c_str(), static_cast<int>(text.size()));
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer, &end);
        gtk_text_buffer_place_cursor(buffer, &end);
    }
    syncing_ = false;
}

void TextInputBridge::onChanged(void*, void* data)
{
    auto* self = static_cast<TextInputBridge*>(data);
    // One flush per burst: a deletion then an insertion from replacing a selection posts a single
    // flush, which reads the final text.
    if (self->syncing_ || self->syncPosted_)
        return;
    // GTK reports a replacement as a deletion and an insertion: hand the view
    // the text once the native input has settled, as one edit.
    self->syncPosted_ = true;
    // The weak pointer lets the closure skip when the bridge has been destroyed before it runs.
    RunLoop::main().post([self, alive = std::weak_ptr<char>(self->alive_)] {
        if (!alive.expired())
            self->flush();
    });
}

void TextInputBridge::flush()
{
    // Without a pending change this does nothing, so stop() and onActivate cost nothing when
    // nothing was typed.
    if (!syncPosted_)
        return;
    syncPosted_ = false;
    View* view = view_.get();
    auto* input = dynamic_cast<TextInput*>(view);
    // If the view has died, the pending edit is dropped; syncPosted_ is already cleared.
    if (!input)
        return;
    std::string text = nativeText();
    lastText_ = text;
    input->replaceTextFromUser(text);
    // A delegate may have changed the text in return, or the view refused the
    // edit: show what the view holds.
    if (view_.is(view) && input->text() != text) {
        lastText_ = input->text();
        setNativeText(lastText_);
    }
}

void TextInputBridge::onActivate(void*, void* data)
{
    auto* self = static_cast<TextInputBridge*>(data);
    // Flushing first gives the field the typed text before the newline arrives.
    self->flush();
    if (auto* field = dynamic_cast<TextField*>(self->view_.get()))
        field->insertText("\n");
}

} // namespace tk::host
