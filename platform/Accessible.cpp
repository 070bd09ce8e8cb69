#include "Accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <unordered_map>
#include <vector>

#include "Form.h"
#include "ShownText.h"

namespace {

QAccessibleInterface* ControlInterface(TControl* Control);

// The form a control lies on, or none.
TForm* FormOf(const TControl* Control) {
  return dynamic_cast<TForm*>(Control->Parent());
}

// Whether a screen reader can find the control: it has an area on the screen, and the control it
// is a part of (if any) is shown and can be found. A hidden control that keeps its place (a
// person out of view) is found, not showing, with no parts; a control with no area (a panel
// closed to nothing) is not found, nor are its parts. So every control found tells its extents:
// the toolkit's bridge gives a windowless interface extents only while its rectangle is not
// empty, and a screen reader keeps what it was given at their first meeting.
bool Findable(const TControl* Control) {
  if (Control->Width() <= 0 || Control->Height() <= 0) return false;
  const TControl* parent = Control->AccessibleParent();
  return !parent || (parent->Visible() && Findable(parent));
}

// The controls a screen reader sees as parts of `Parent` (none: of the form): in creation
// order, except that the tab stops among them take their places in the order the keyboard walks
// them, so that a part's place among the others ("3 of 32") is its place in the walk.
std::vector<TControl*> AccessibleChildren(const TForm* Form, const TControl* Parent) {
  std::vector<TControl*> children;
  if (!Form) return children;
  for (const auto& control : Form->Controls())
    if (control->AccessibleRole() != arNone && control->AccessibleParent() == Parent &&
        Findable(control.get()))
      children.push_back(control.get());
  auto isPart = [&](TControl* c) {
    return std::find(children.begin(), children.end(), c) != children.end();
  };
  std::vector<TControl*> walked;
  for (TControl* stop : Form->TabSequence())
    if (isPart(stop)) walked.push_back(stop);
  auto next = walked.begin();
  for (TControl*& child : children)
    if (next != walked.end() && std::find(walked.begin(), walked.end(), child) != walked.end())
      child = *next++;
  return children;
}

// The screen rectangle of a control, from its form's window.
QRect ScreenRect(const TControl* Control) {
  const TForm* form = FormOf(Control);
  if (!form || !form->Handle()) return {};
  const TRect& r = Control->BoundsRect();
  TRect client = form->ClientBounds();
  return QRect(form->Handle()->mapToGlobal(QPoint(client.Left + r.Left, client.Top + r.Top)),
               QSize(r.Width(), r.Height()));
}

// Of the parts of `Parent` (none: of the form), the one drawn topmost at the screen point, as
// the pointer finds it: the last made.
QAccessibleInterface* ChildAt(const TForm* Form, const TControl* Parent, int X, int Y) {
  if (!Form) return nullptr;
  const auto& controls = Form->Controls();
  for (auto it = controls.rbegin(); it != controls.rend(); ++it)
    if ((*it)->AccessibleRole() != arNone && (*it)->AccessibleParent() == Parent &&
        (*it)->Visible() && Findable(it->get()) && ScreenRect(it->get()).contains(X, Y))
      return ControlInterface(it->get());
  return nullptr;
}

int IndexOf(const std::vector<TControl*>& Children, const QAccessibleInterface* Child);

// A windowless control as a screen reader sees it. The control owns no widget, so the
// interface has no object; the toolkit's registry owns the interface, and the control's
// destructor removes it.
class TControlAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  explicit TControlAccessible(TControl* Control) : FControl(Control) {}

  TControl* Control() const { return FControl; }

  bool isValid() const override { return FControl->Parent() != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    TForm* form = FormOf(FControl);
    return form && form->Handle() ? form->Handle()->windowHandle() : nullptr;
  }

  QAccessibleInterface* parent() const override {
    if (FControl->AccessibleParent()) return ControlInterface(FControl->AccessibleParent());
    TForm* form = FormOf(FControl);
    return form ? QAccessible::queryAccessibleInterface(form->Handle()) : nullptr;
  }
  QAccessibleInterface* child(int Index) const override {
    auto children = Children();
    if (Index < 0 || Index >= static_cast<int>(children.size())) return nullptr;
    return ControlInterface(children[Index]);
  }
  int childCount() const override { return static_cast<int>(Children().size()); }
  int indexOfChild(const QAccessibleInterface* Child) const override {
    return IndexOf(Children(), Child);
  }
  QAccessibleInterface* childAt(int X, int Y) const override {
    return ChildAt(FormOf(FControl), FControl, X, Y);
  }
  QAccessibleInterface* focusChild() const override {
    TForm* form = FormOf(FControl);
    TControl* focused = form ? form->FocusedControl() : nullptr;
    return focused && focused->AccessibleParent() == FControl && Findable(focused)
               ? ControlInterface(focused)
               : nullptr;
  }

  QString text(QAccessible::Text Which) const override {
    if (Which == QAccessible::Value) return QString::fromStdString(FControl->AccessibleValue());
    return Which == QAccessible::Name ? ShownText(FControl->AccessibleName()) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override { return ScreenRect(FControl); }

  QAccessible::Role role() const override {
    switch (FControl->AccessibleRole()) {
      case arGraphic:
        return QAccessible::Graphic;
      case arLabel:
        return QAccessible::StaticText;
      case arListItem:
        return QAccessible::ListItem;
      case arPushButton:
        return QAccessible::Button;
      case arTitleBar:
        // The toolkit passes no title-bar role on to AT-SPI; a tool bar comes nearest.
        return QAccessible::ToolBar;
      case arEditableText:
        return QAccessible::EditableText;
      case arList:
        return QAccessible::List;
      case arNone:
        break;
    }
    return QAccessible::NoRole;
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    state.invisible = !FControl->Visible();
    state.focusable = FControl->TabStop();
    state.focused = FControl->Focused();
    state.readOnly = FControl->AccessibleRole() == arLabel;
    state.editable = FControl->AccessibleRole() == arEditableText;
    return state;
  }

  void* interface_cast(QAccessible::InterfaceType Type) override {
    if (Type == QAccessible::ActionInterface && FControl->AccessibleRole() == arPushButton)
      return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& Name) override {
    TForm* form = FormOf(FControl);
    if (Name == pressAction() && form) form->ClickControl(FControl);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  std::vector<TControl*> Children() const { return AccessibleChildren(FormOf(FControl), FControl); }

  TControl* FControl;
};

int IndexOf(const std::vector<TControl*>& Children, const QAccessibleInterface* Child) {
  auto* control = dynamic_cast<const TControlAccessible*>(Child);
  for (std::size_t i = 0; control && i < Children.size(); ++i)
    if (Children[i] == control->Control()) return static_cast<int>(i);
  return -1;
}

// The interfaces made so far, by control (user-interface thread only). Never destroyed, so a
// control that goes during the program's exit still finds it.
std::unordered_map<const TControl*, QAccessible::Id>& Interfaces() {
  static auto* interfaces = new std::unordered_map<const TControl*, QAccessible::Id>;
  return *interfaces;
}

QAccessibleInterface* ControlInterface(TControl* Control) {
  auto& interfaces = Interfaces();
  auto found = interfaces.find(Control);
  if (found != interfaces.end()) return QAccessible::accessibleInterface(found->second);
  auto* interface = new TControlAccessible(Control);
  interfaces[Control] = QAccessible::registerAccessibleInterface(interface);
  return interface;
}

// A notification of the form's window that shows for a moment to be read out: screen readers
// read a notification as it appears, while some pass over a name that changes (Orca does for
// list items and labels, and the toolkit passes the object rather than the new name). It is
// not among the window's parts; the toolkit's registry owns it and it lives as long as the
// program.
class TAnnouncementAccessible : public QAccessibleInterface {
 public:
  explicit TAnnouncementAccessible(QWidget* Window) : FWindow(Window) {}

  void Show(const QString& Text) {
    FText = Text;
    FShowing = true;
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    FShowing = false;
  }

  bool isValid() const override { return !FWindow.isNull(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return FWindow ? FWindow->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return FWindow ? QAccessible::queryAccessibleInterface(FWindow) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text Which) const override {
    return Which == QAccessible::Name ? FText : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  // Shown over the window, whose place a screen reader is told as the notification's.
  QRect rect() const override {
    return FWindow ? QRect(FWindow->mapToGlobal(QPoint(0, 0)), FWindow->size()) : QRect();
  }
  QAccessible::Role role() const override { return QAccessible::Notification; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.invisible = !FShowing;
    return state;
  }

 private:
  QPointer<QWidget> FWindow;  // cleared when the window goes
  QString FText;
  bool FShowing = false;
};

// The notification of each form's window, made at the first announcement.
TAnnouncementAccessible* Announcement(QWidget* Window) {
  static auto* made = new std::unordered_map<const QWidget*, QAccessible::Id>;
  auto found = made->find(Window);
  if (found != made->end())
    return static_cast<TAnnouncementAccessible*>(QAccessible::accessibleInterface(found->second));
  auto* announcement = new TAnnouncementAccessible(Window);
  (*made)[Window] = QAccessible::registerAccessibleInterface(announcement);
  return announcement;
}

// A form's window: a frame named by the form's accessible name, whose children are the
// controls that belong to no other control.
class TFormAccessible : public QAccessibleWidget {
 public:
  TFormAccessible(QWidget* Window, TForm* Form)
      : QAccessibleWidget(Window, QAccessible::Window), FForm(Form) {}

  QString text(QAccessible::Text Which) const override {
    if (Which == QAccessible::Name && !FForm->AccessibleName().empty())
      return ShownText(FForm->AccessibleName());
    if (Which == QAccessible::Description && !FForm->AccessibleDescription().empty())
      return ShownText(FForm->AccessibleDescription());
    return QAccessibleWidget::text(Which);
  }
  QAccessibleInterface* child(int Index) const override {
    auto children = AccessibleChildren(FForm, nullptr);
    if (Index < 0 || Index >= static_cast<int>(children.size())) return nullptr;
    return ControlInterface(children[Index]);
  }
  int childCount() const override {
    return static_cast<int>(AccessibleChildren(FForm, nullptr).size());
  }
  int indexOfChild(const QAccessibleInterface* Child) const override {
    return IndexOf(AccessibleChildren(FForm, nullptr), Child);
  }
  QAccessibleInterface* childAt(int X, int Y) const override {
    return ChildAt(FForm, nullptr, X, Y);
  }
  QAccessibleInterface* focusChild() const override {
    TControl* focused = FForm->FocusedControl();
    if (!focused || !Findable(focused)) return nullptr;
    // The focused control, or the part of this window that holds it.
    while (focused->AccessibleParent()) focused = focused->AccessibleParent();
    return ControlInterface(focused);
  }

 private:
  TForm* FForm;
};

// Screen readers meet a form's window through an interface that shows the windowless controls.
QAccessibleInterface* FormInterface(const QString&, QObject* Object) {
  TForm* form = TForm::FromHandle(Object);
  return form ? new TFormAccessible(form->Handle(), form) : nullptr;
}

// What the bridge hears of forms and controls, passed on to a listening screen reader.
class TAccessibleBridge : public TAccessibleObserver {
 public:
  void FormMade(TForm*) override {
    // Installed after the toolkit's own factories, so it is asked first.
    static const bool installed = (QAccessible::installFactory(FormInterface), true);
    (void)installed;
  }

  void FocusChanged(TForm* Form, TControl* Control) override {
    if (!QAccessible::isActive() || !Form->Handle()) return;
    // A control a screen reader cannot find: the focus is in the window, on nothing it shows.
    QAccessibleInterface* interface = Control && Findable(Control)
                                          ? ControlInterface(Control)
                                          : QAccessible::queryAccessibleInterface(Form->Handle());
    if (!interface) return;
    QAccessibleEvent event(interface, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
  }

  void NameChanged(TControl* Control) override {
    TForm* form = FormOf(Control);
    // A control not in the tree is read with its new name once it is there: a screen reader
    // that met it now would keep it as it is, with no extents.
    if (!QAccessible::isActive() || !form || Control->AccessibleRole() == arNone ||
        !Findable(Control))
      return;
    QAccessibleEvent event(ControlInterface(Control), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    // The focused control's new name is what the user hears of it: read out once.
    if (Control->Focused() && form->Handle())
      Announcement(form->Handle())->Show(ShownText(Control->AccessibleName()));
  }

  void ControlGone(TControl* Control) override {
    auto& interfaces = Interfaces();
    auto found = interfaces.find(Control);
    if (found == interfaces.end()) return;
    QAccessible::Id id = found->second;
    interfaces.erase(found);
    QAccessible::deleteAccessibleInterface(id);
  }
};

}  // namespace

void InstallAccessibility() {
  // Never destroyed, so a control that goes during the program's exit still finds it.
  static auto* bridge = new TAccessibleBridge;
  SetAccessibleObserver(bridge);
}
