#include "AccessibilitySwitch.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QObject>
#include <mutex>
#include <thread>
#include <vector>

// The toolkit's table of hooks for tools that follow its objects: one entry is called as each
// object is made, one as each goes.
extern Q_CORE_EXPORT quintptr qtHookData[];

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
