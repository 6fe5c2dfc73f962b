/*
 * Owning smart-pointer types for Cairo, Pango, GLib and GObject values: each deleter calls the
 * library's own release function, so a handle frees its value when it goes out of scope or is
 * reset. std::unique_ptr never calls the deleter for a null pointer, so the deleters need no null
 * check.
 */
#pragma once

#include <cairo.h>
#include <glib-object.h>
#include <pango/pango.h>

#include <memory>

namespace tk::host {

// Owning handles for the Cairo, Pango and GObject values the host makes.
struct CairoSurfaceDestroy {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct CairoDestroy {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct CairoPatternDestroy {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
struct GObjectUnref {
    // Takes gpointer, so this one deleter serves every GObject type through GObjectPtr<T>; it
    // drops one reference.
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct PangoAttrListUnref {
    void operator()(PangoAttrList* l) const { pango_attr_list_unref(l); }
};
struct PangoFontDescriptionFree {
    void operator()(PangoFontDescription* d) const { pango_font_description_free(d); }
};
struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};

using CairoSurfacePtr = std::unique_ptr<cairo_surface_t, CairoSurfaceDestroy>;
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;
using CairoPatternPtr = std::unique_ptr<cairo_pattern_t, CairoPatternDestroy>;
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;
using PangoAttrListPtr = std::unique_ptr<PangoAttrList, PangoAttrListUnref>;
using PangoFontDescriptionPtr = std::unique_ptr<PangoFontDescription, PangoFontDescriptionFree>;
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

} // namespace tk::host
