#include "app/main_dialog_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include "app/main_dialog.h"

namespace rqt60 {

namespace {

// Qt's own interface lists hidden children too; a screen reader would then walk into the
// port lists, which a sighted user never sees. Children that are hidden, or windows of their
// own (menus, boxes), are left out.
class MainDialogAccessible : public QAccessibleWidget {
  public:
    explicit MainDialogAccessible(QWidget* dialog)
        : QAccessibleWidget(dialog, QAccessible::Dialog) {}

    int childCount() const override { return static_cast<int>(Exposed().size()); }

    QAccessibleInterface* child(int index) const override {
        const QWidgetList exposed = Exposed();
        if (index < 0 || index >= exposed.size()) return nullptr;
        return QAccessible::queryAccessibleInterface(exposed.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr || !child->object() || !child->object()->isWidgetType()) return -1;
        return static_cast<int>(Exposed().indexOf(static_cast<QWidget*>(child->object())));
    }

  private:
    QWidgetList Exposed() const {
        QWidgetList exposed;
        for (QObject* object : widget()->children()) {
            if (!object->isWidgetType()) continue;
            auto* w = static_cast<QWidget*>(object);
            if (!w->isWindow() && !w->isHidden()) exposed.append(w);
        }
        return exposed;
    }
};

QAccessibleInterface* MainDialogFactory(const QString& className, QObject* object) {
    if (object != nullptr && object->isWidgetType() &&
        className == QLatin1String(CVx9UpdatorDlg::staticMetaObject.className()))
        return new MainDialogAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

}  // namespace

void InstallMainDialogAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&MainDialogFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace rqt60
