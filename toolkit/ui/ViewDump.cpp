/*
 * Walks a view tree depth-first and builds either indented text lines or nested JSON objects from
 * each view's frames and the properties its describe() adds. Internal views are always left out.
 * Hidden views are left out with their whole subtree when includeHidden is off. maxDepth stops the
 * walk below that level.
 */
#include "ui/ViewDump.h"

#include "ui/ViewDescription.h"

namespace tk {

namespace {

Json rectJson(const Rect& r)
{
    return Json::array({r.x(), r.y(), r.width(), r.height()});
}

void textLine(const View& view, const ViewDump::Options& options, int depth, std::string& out)
{
    // The check runs on the view itself, so a hidden or internal root yields an empty text dump.
    // The JSON path checks only children, so its root always appears.
    if (view.isInternal() || (!options.includeHidden && view.isHidden()))
        return;
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += view.className();
    if (options.coordinates == ViewDump::Coordinates::Window)
        out += " windowFrame=" + toString(view.frameInWindow());
    else
        out += " frame=" + toString(view.frame());
    ViewDescription description;
    view.describe(description);
    for (const auto& e : description.entries()) {
        out += ' ';
        out += e.key;
        if (!e.bare)
            out += "=" + e.text;
    }
    out += '\n';
    // With maxDepth 1, the root (depth 0) and its direct subviews (depth 1) print, and nothing
    // deeper does.
    if (options.maxDepth >= 0 && depth >= options.maxDepth)
        return;
    for (const auto& child : view.subviews())
        textLine(*child, options, depth + 1, out);
}

Json jsonNode(const View& view, const ViewDump::Options& options, int depth)
{
    Json node = Json::object();
    node["class"] = view.className();
    node["frame"] = rectJson(view.frame());
    // Both frames are always written, whatever options.coordinates says. That option affects only
    // the text dump.
    node["windowFrame"] = rectJson(view.frameInWindow());
    ViewDescription description;
    view.describe(description);
    for (const auto& e : description.entries())
        node[e.key] = e.json;
    Json children = Json::array();
    if (options.maxDepth < 0 || depth < options.maxDepth) {
        for (const auto& child : view.subviews()) {
            if (child->isInternal() || (!options.includeHidden && child->isHidden()))
                continue;
            children.push_back(jsonNode(*child, options, depth + 1));
        }
    }
    node["subviews"] = std::move(children);
    return node;
}

} // namespace

std::string ViewDump::text(const View& root, const Options& options)
{
    std::string out;
    textLine(root, options, 0, out);
    return out;
}

Json ViewDump::json(const View& root, const Options& options)
{
    return jsonNode(root, options, 0);
}

} // namespace tk
