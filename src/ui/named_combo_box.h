#pragma once
// A combo box that a screen reader names by what it is ("Drives", "File
// type"), not by the entry it shows. Qt's own accessible combo box on Linux
// reports its current text as its name and leaves the name set on the
// widget unheard; this one reports the set name, and the current entry as
// its value and its description (AT-SPI has no place for a combo box's
// value, and a screen reader reads the description after the name).

#include <QComboBox>

namespace ondrilo::ui {

class NamedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit NamedComboBox(QWidget* parent);
};

}  // namespace ondrilo::ui
