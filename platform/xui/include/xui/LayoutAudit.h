#pragma once
// The layout audit: checks a shown window's controls as a user would see them. Each control lies
// wholly inside its parent, no two controls overlap (group boxes enclose theirs whole), each
// control has at least the toolkit's best size, and a control that shows one line of text is
// tall enough for its font's line, descenders included, and each item a tree shows stands whole
// across its width. Containers are audited recursively.
#include <set>
#include <string>
#include <utility>
#include <vector>

class wxWindow;

namespace xui {

struct LayoutAuditOptions {
    // Pairs of control names laid over each other on purpose (either order).
    std::set<std::pair<std::string, std::string>> intendedOverlaps;
};

// One line per fault found among the children of `parent`, naming the control and its place.
std::vector<std::string> AuditLayout(const wxWindow* parent, const LayoutAuditOptions& options = {});

// The height a control needs to show one line of text in its own font without cutting it: the
// font's line, plus the control's frame for a field. 0 for a control that shows no single line.
int NeededTextHeight(const wxWindow* control);

}  // namespace xui
