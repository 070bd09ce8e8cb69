/*
 * Builds a Qt menu from the items, runs it until the user is done and turns the action chosen back
 * into an index.
 */
#include "ContextMenu.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include "Form.h"

std::ptrdiff_t PopUpMenu(TForm* Owner, const std::vector<TMenuItem>& Items, int X, int Y) {
  if (Items.empty()) return -1;
  QWidget* window = Owner ? Owner->Handle() : nullptr;
  QMenu menu(window);
  menu.setAccessibleName(QStringLiteral("Commands"));
  std::vector<QAction*> actions;
  for (const TMenuItem& item : Items) {
    // The text after a tab is the menu's column of keys; the keys themselves stay the window's.
    QString text = QString::fromStdString(item.Title);
    // Qt reads a single "&" as the mark of an access key, so "Cut & paste" must go in as "Cut &&
    // paste".
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    if (!item.Shortcut.empty()) text += QLatin1Char('\t') + QString::fromStdString(item.Shortcut);
    QAction* action = menu.addAction(text);
    action->setEnabled(item.Enabled);
    actions.push_back(action);
  }
  QPoint at(X, Y);
  if (Owner) {
    TRect client = Owner->ClientBounds();
    at += QPoint(client.Left, client.Top);
  }
  // exec gives null when the menu is dismissed, which matches no action below.
  QAction* chosen = menu.exec(window ? window->mapToGlobal(at) : at);
  for (std::size_t i = 0; i < actions.size(); ++i)
    if (actions[i] == chosen) return static_cast<std::ptrdiff_t>(i);
  return -1;
}
