#pragma once
// A panel that places its children the way the layout describes them:
// aligned to a side or to the rest of the client area, or left where they
// were put. Aligned children are laid out top, bottom, left, right, then the
// client, inside the panel's bevel.

#include <QFrame>
#include <QLabel>

namespace ondrilo::ui {

enum class Align { None, Top, Bottom, Left, Right, Client };

class Panel : public QFrame {
public:
    explicit Panel(QWidget* parent, Shadow bevel = Raised);

    // Places a child: with an alignment only its thickness counts (height for
    // top and bottom, width for left and right).
    static void place(QWidget* child, Align align, const QRect& rect);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void alignChildren();
};

// A status-bar panel that asks the bar for little room: where the bar is
// narrower than its text, the text ends in "…" instead of widening the
// window. Screen readers still get the whole text.
class StatusBarPanel : public QLabel {
public:
    // `least` is the width the bar may shrink it to; `wanted` the width it
    // asks for while there is room, whatever its text is at the moment.
    StatusBarPanel(QWidget* parent, int least, int wanted = 0);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int least_;
    int wanted_;
};

// Layout measures are pixels at 120 per inch; Qt's unit is 96 per inch.
int px(int layoutPixels);
QRect pxRect(int left, int top, int width, int height);

}  // namespace ondrilo::ui
