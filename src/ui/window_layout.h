#pragma once
// The window's controls, placed as the layout draws them (in pixels at 120
// per inch), with the menu bar, the popup menu and the Tab order.

#include "ui/texts.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMainWindow;
class QMenu;
class QPushButton;
class QStatusBar;

namespace ondrilo::core {
class FilterBox;
}

namespace ondrilo::ui {

class DirectoryView;
class PageView;
class Panel;

struct Controls {
    Panel* mainPanel;   // sunken, holds everything but the status bar
    Panel* leftColumn;  // the drive box above the directory view
    Panel* driveBoxPanel;
    Panel* directoryPanel;
    Panel* rightArea;   // buttons, options, file column and page list
    Panel* fileColumn;  // the filter box above the file view
    Panel* filterPanel;
    Panel* filePanel;

    QComboBox* driveBox;
    DirectoryView* directoryView;
    QComboBox* filterBox;
    QListView* fileView;
    QPushButton* addLinksButton;
    QPushButton* finishAndSaveButton;
    QPushButton* clearButton;
    QCheckBox* fullPathBox;
    QCheckBox* subdirectoriesBox;
    QCheckBox* ignoreTitlesBox;
    QCheckBox* backgroundBox;
    QLineEdit* backgroundEdit;
    QLabel* headingLabel;
    QLineEdit* headingEdit;
    PageView* pageView;
    QStatusBar* statusBar;
    QLabel* creditPanel;  // the status bar's three panels
    QLabel* contactPanel;
    QLabel* statusPanel;
    QLabel* progressPanel;  // shown only while a sweep runs

    QAction* fileMenuAction;  // on the menu bar
    QAction* aboutAction;
    QMenu* popupMenu;
    QAction* updateAction;
    QAction* languageMenuAction;
    QAction* slovenianAction;
    QAction* englishAction;
    QAction* helpAction;
    QAction* refreshAction;
    QAction* wholeTreeAction;      // checkable: sweep with no bound
    QAction* relativeLinksAction;  // checkable: links relative to the page's folder
    QAction* html5Action;          // checkable: the next new page is an html5 page
    QAction* stopAction;           // Esc; enabled only while a sweep runs
    QAction* exitAction;
    QAction* keyboardMenuAction;  // Shift+F10
};

// Builds the controls into the window, with the layout's captions.
Controls buildControls(QMainWindow& window);

// What a switch of the language sets, in the order it sets it: the
// captions of the buttons and check boxes, the radio marks of the two
// languages, the filter list, the heading's label and the menus; then the
// names a screen reader gives the controls that have no caption of their
// own.
void applyCaptions(const Controls& controls, Language language, core::FilterBox& filter);

// The layout was drawn for a smaller font: a control whose caption would be
// clipped gets the size it needs, the ones below it move down as far, and
// the window's smallest size still shows every control. Called again
// whenever the captions change.
void fitToFont(const Controls& controls);

}  // namespace ondrilo::ui
