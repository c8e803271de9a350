#pragma once

#include <QJsonArray>
#include <QString>

#include <functional>
#include <string>

#include "platform/menu_model.h"

class QMenu;

namespace quillbin::desktop {

using MenuChoiceHandler = std::function<void(const MenuChoice&)>;

// Replaces everything in `menu` (submenus included) with `model`. Choosing an
// entry calls `onChoice` with its action, represented object and tag.
void renderMenu(QMenu& menu, const MenuModel& model, const MenuChoiceHandler& onChoice);

// A title as a QAction shows it literally: '&' would mark a mnemonic and a tab
// would start the shortcut column.
QString actionText(const std::string& title);

// What `menu` shows, read back from its actions: one object per entry with its
// text, state, tooltip, icon size, shortcut and, when `withGeometry`, its
// on-screen rectangle. For the end-to-end tests.
QJsonArray describeMenu(const QMenu& menu, bool withGeometry);

}  // namespace quillbin::desktop
