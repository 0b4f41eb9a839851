#pragma once
// A panel that places its children the way the layout describes them:
// aligned to a side or to the rest of the client area, or left where they
// were put. Aligned children are laid out top, bottom, left, right, then the
// client, inside the panel's bevel.

#include <QFrame>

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

// Layout measures are pixels at 120 per inch; Qt's unit is 96 per inch.
int px(int layoutPixels);
QRect pxRect(int left, int top, int width, int height);

}  // namespace ondrilo::ui
