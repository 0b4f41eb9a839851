/*
 * Installs a Qt accessibility factory that gives each NamedComboBox an interface reporting the set
 * accessible name as its name, the current text as its value and description, and the drop-down
 * view as its one child. The constructor installs the factory once and announces a description
 * change whenever the current text changes.
 */
#include "ui/named_combo_box.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>

namespace ondrilo::ui {
namespace {

class AccessibleNamedComboBox final : public QAccessibleWidget {
public:
    explicit AccessibleNamedComboBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            // With no accessible name set, the name falls back to the current text.
            return box()->accessibleName().isEmpty() ? box()->currentText() : box()->accessibleName();
        case QAccessible::Value:
        case QAccessible::Description:  // where AT-SPI carries the entry shown
            return box()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // The drop-down list is the one child, as in Qt's own combo box, so a
    // screen reader walks its entries and reads the chosen one.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == box()->view() ? 0 : -1;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction(), setFocusAction()}; }
    void doAction(const QString& action) override
    {
        // Show-menu and press both open the popup; set-focus and any other action go to the base
        // class.
        if (action == showMenuAction() || action == pressAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* namedComboBoxInterface(const QString& className, QObject* object)
{
    // Only the exact class NamedComboBox is matched; for any other class the nullptr leaves Qt to
    // its other factories.
    if (className == QLatin1String(NamedComboBox::staticMetaObject.className()))
        return new AccessibleNamedComboBox(static_cast<NamedComboBox*>(object));
    return nullptr;
}

}  // namespace

NamedComboBox::NamedComboBox(QWidget* parent) : QComboBox(parent)
{
    // The function-local static runs the lambda once per process, at the first box built, so the
    // factory is not installed again for each box.
    static const bool installed = [] {
        QAccessible::installFactory(namedComboBoxInterface);
        return true;
    }();
    (void)installed;
    // The current entry is reported as the description, so its change is announced as a
    // description change for a screen reader to read again.
    connect(this, &QComboBox::currentTextChanged, this, [this] {
        QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&changed);
    });
}

}  // namespace ondrilo::ui
