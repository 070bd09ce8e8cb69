#include "Accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Form.h"
#include "Label.h"
#include "Text.h"

// The toolkit's table of hooks for tools that follow its objects: one entry is called as each
// object is made, one as each goes.
extern Q_CORE_EXPORT quintptr qtHookData[];

QString ShownText(const std::string& Caption) {
  return ShownText(TProfileText{Caption});
}

QString ShownText(const TProfileText& Caption) {
  QString decoded = ToQString(Caption);
  QString text;
  text.reserve(decoded.size());
  for (qsizetype i = 0; i < decoded.size(); ++i) {
    // As the label draws it: "&" marks the next character, which shows; a last "&" shows nothing.
    if (decoded[i] == u'&' && ++i == decoded.size()) break;
    text += decoded[i];
  }
  return text;
}

namespace {

// Letters without case or diacritics: decomposed, marks and invisible format characters (the
// isolates around a name shown) dropped, case folded.
QString Folded(const QString& Text) {
  QString decomposed = Text.normalized(QString::NormalizationForm_D);
  QString folded;
  folded.reserve(decomposed.size());
  for (QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Other_Format) folded += c;
  return folded.toCaseFolded();
}

}  // namespace

bool ShownTextStartsWith(const TProfileText& Caption, const std::u32string& Typed) {
  QString typed = QString::fromUcs4(Typed.data(), static_cast<qsizetype>(Typed.size()));
  return Folded(ShownText(Caption)).startsWith(Folded(typed));
}

TTypedMatch ShownTextMatch(const TProfileText& Caption, const std::u32string& Typed) {
  QString typed = Folded(QString::fromUcs4(Typed.data(), static_cast<qsizetype>(Typed.size())));
  if (typed.trimmed().isEmpty()) return TTypedMatch::None;
  QString text = Folded(ShownText(Caption));
  if (text.startsWith(typed)) return TTypedMatch::Start;
  for (qsizetype i = 1; i < text.size(); ++i)
    if (!text[i - 1].isLetterOrNumber() && text[i].isLetterOrNumber() &&
        QStringView(text).mid(i).startsWith(typed))
      return TTypedMatch::Word;
  return TTypedMatch::None;
}

std::optional<std::size_t> TypedLength(const std::u32string& Text, const std::u32string& Typed) {
  QString typed = Folded(QString::fromUcs4(Typed.data(), static_cast<qsizetype>(Typed.size())));
  for (std::size_t length = 0; length <= Text.size(); ++length) {
    QString start = Folded(QString::fromUcs4(Text.data(), static_cast<qsizetype>(length)));
    if (start.size() < typed.size()) continue;
    if (!start.startsWith(typed)) break;
    // Marks that go with the last letter typed are part of it.
    while (length < Text.size() && QChar::category(Text[length]) == QChar::Mark_NonSpacing)
      ++length;
    return length;
  }
  return std::nullopt;
}

std::optional<std::size_t> TypedMatch(const std::vector<TProfileText>& Names, std::size_t At,
                                      const std::u32string& Typed) {
  std::size_t n = Names.size();
  if (n == 0 || Typed.empty()) return std::nullopt;
  auto find = [&](const std::u32string& typed, std::size_t from) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < n; ++i)
      if (ShownTextStartsWith(Names[(from + i) % n], typed)) return (from + i) % n;
    return std::nullopt;
  };
  std::size_t start = At >= n ? 0 : (Typed.size() == 1 ? At + 1 : At);
  std::optional<std::size_t> found = find(Typed, start);
  if (!found && Typed.find_first_not_of(Typed[0]) == std::u32string::npos)
    found = find(Typed.substr(0, 1), At >= n ? 0 : At + 1);
  return found;
}

void CopyTextToClipboard(const TProfileText& Caption) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ShownText(Caption));
}

namespace {

QAccessibleInterface* ControlInterface(TControl* Control);

// The controls a screen reader sees as parts of `Parent` (none: of the form): in creation
// order, except that the tab stops among them take their places in the order the keyboard walks
// them, so that a part's place among the others ("3 of 32") is its place in the walk.
std::vector<TControl*> AccessibleChildren(const TForm* Form, const TControl* Parent) {
  std::vector<TControl*> children;
  if (!Form) return children;
  for (const auto& control : Form->Controls())
    if (control->AccessibleRole() != arNone && control->AccessibleParent() == Parent)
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
  const TForm* form = Control->Parent();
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
        (*it)->Visible() && ScreenRect(it->get()).contains(X, Y))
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
    TForm* form = FControl->Parent();
    return form && form->Handle() ? form->Handle()->windowHandle() : nullptr;
  }

  QAccessibleInterface* parent() const override {
    if (FControl->AccessibleParent()) return ControlInterface(FControl->AccessibleParent());
    TForm* form = FControl->Parent();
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
    return ChildAt(FControl->Parent(), FControl, X, Y);
  }
  QAccessibleInterface* focusChild() const override {
    TForm* form = FControl->Parent();
    TControl* focused = form ? form->FocusedControl() : nullptr;
    return focused && focused->AccessibleParent() == FControl ? ControlInterface(focused) : nullptr;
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
    TForm* form = FControl->Parent();
    if (Name == pressAction() && form) form->ClickControl(FControl);
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  std::vector<TControl*> Children() const {
    return AccessibleChildren(FControl->Parent(), FControl);
  }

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
  QRect rect() const override { return {}; }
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
    if (!focused) return nullptr;
    // The focused control, or the part of this window that holds it.
    while (focused->AccessibleParent()) focused = focused->AccessibleParent();
    return ControlInterface(focused);
  }

 private:
  TForm* FForm;
};

}  // namespace

QAccessibleInterface* CreateFormAccessible(QWidget* Window, TForm* Form) {
  return new TFormAccessible(Window, Form);
}

void AccessibleFocusChanged(TForm* Form, TControl* Control) {
  if (!QAccessible::isActive() || !Form->Handle()) return;
  QAccessibleInterface* interface =
      Control ? ControlInterface(Control) : QAccessible::queryAccessibleInterface(Form->Handle());
  if (!interface) return;
  QAccessibleEvent event(interface, QAccessible::Focus);
  QAccessible::updateAccessibility(&event);
}

void AccessibleNameChanged(TControl* Control) {
  if (!QAccessible::isActive() || !Control->Parent() || Control->AccessibleRole() == arNone) return;
  QAccessibleEvent event(ControlInterface(Control), QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
  // The focused control's new name is what the user hears of it: read out once.
  if (Control->Focused() && Control->Parent()->Handle())
    Announcement(Control->Parent()->Handle())->Show(ShownText(Control->AccessibleName()));
}

void AccessibleControlGone(TControl* Control) {
  auto& interfaces = Interfaces();
  auto found = interfaces.find(Control);
  if (found == interfaces.end()) return;
  QAccessible::Id id = found->second;
  interfaces.erase(found);
  QAccessible::deleteAccessibleInterface(id);
}

namespace {

// Entries of the toolkit's table of hooks: its size, and the calls as an object is made and as
// it goes (each a void (*)(QObject*)).
enum THook { hkSize = 1, hkObjectMade = 3, hkObjectGone = 4 };
using THookCall = void (*)(QObject*);

// The objects the toolkit makes on the user-interface thread while its accessibility bridge
// comes up, less those that have gone meanwhile (on any thread). Kept for the program's life:
// another thread may still be inside a hook call when the hooks are put back.
struct TMadeObjects {
  std::mutex Lock;
  bool Recording = false;
  std::thread::id Thread;
  std::vector<QObject*> Objects;
  THookCall PreviousMade = nullptr;  // the hooks found installed, called on
  THookCall PreviousGone = nullptr;
};
TMadeObjects& MadeObjects() {
  static auto* made = new TMadeObjects;
  return *made;
}

void ObjectMade(QObject* Object) {
  TMadeObjects& made = MadeObjects();
  THookCall previous;
  {
    std::lock_guard lock(made.Lock);
    if (made.Recording && std::this_thread::get_id() == made.Thread) made.Objects.push_back(Object);
    previous = made.PreviousMade;
  }
  if (previous) previous(Object);
}

void ObjectGone(QObject* Object) {
  TMadeObjects& made = MadeObjects();
  THookCall previous;
  {
    std::lock_guard lock(made.Lock);
    if (made.Recording) std::erase(made.Objects, Object);
    previous = made.PreviousGone;
  }
  if (previous) previous(Object);
}

// The toolkit's AT-SPI bridge asks the desktop once, as it comes up, whether accessibility is
// on, and hears only of the registry appearing afterwards. Its connection object re-reads the
// switch in its slot serviceRegistered(); that slot is made to run whenever the switch's
// properties change (org.a11y.Status on the session bus), which the bus reports only then.
// An object with no such slot (another toolkit version) is left alone.
std::vector<QObject*> BridgeConnections() {
  if (qtHookData[hkSize] <= hkObjectGone) return {};
  TMadeObjects& made = MadeObjects();
  {
    std::lock_guard lock(made.Lock);
    made.Recording = true;
    made.Thread = std::this_thread::get_id();
    made.PreviousMade = reinterpret_cast<THookCall>(qtHookData[hkObjectMade]);
    made.PreviousGone = reinterpret_cast<THookCall>(qtHookData[hkObjectGone]);
  }
  qtHookData[hkObjectMade] = reinterpret_cast<quintptr>(&ObjectMade);
  qtHookData[hkObjectGone] = reinterpret_cast<quintptr>(&ObjectGone);
  // The first question makes the bridge, which reads the switch.
  QAccessible::isActive();
  // Looked at with the hooks still in place: an object that another thread destroys meanwhile
  // waits in ObjectGone, before its memory goes, until the look is over.
  std::lock_guard lock(made.Lock);
  std::vector<QObject*> connections;
  for (QObject* object : made.Objects)
    if (object->metaObject()->indexOfSlot("serviceRegistered()") >= 0)
      connections.push_back(object);
  qtHookData[hkObjectMade] = reinterpret_cast<quintptr>(made.PreviousMade);
  qtHookData[hkObjectGone] = reinterpret_cast<quintptr>(made.PreviousGone);
  made.Recording = false;
  made.Objects.clear();
  return connections;
}

}  // namespace

void FollowAccessibilitySwitch() {
  std::vector<QObject*> connections = BridgeConnections();
  if (connections.empty()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  for (QObject* connection : connections)
    // From whichever process holds the registry's name: the match needs no owner looked up.
    bus.connect(QString(), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("PropertiesChanged"), connection, SLOT(serviceRegistered()));
}
