// The toolbar: groups of buttons at fixed places, left to right. A window narrower than all of
// them shows the groups that fit whole, and at its right edge a "»" button whose menu holds the
// buttons of the groups cut off, so every command of the toolbar stays one click away at any
// width the window allows.
#pragma once

#include <QWidget>
#include <vector>

class QMenu;
class QToolButton;

namespace velmora {

class ToolbarPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMoreButtonWidth = 28;

    explicit ToolbarPanel(QWidget* parent = nullptr);

    // The parent of the groups and their separators; it is cut at the first group that does not
    // fit whole.
    QWidget* Strip() const { return strip_; }
    // The groups as placed in Strip(), left to right, and the width they take with their
    // separators. Their tool buttons, in order, become the entries of the "»" menu.
    void SetGroups(const std::vector<QWidget*>& groups, int fullWidth);
    // "ToolbarMore", shown while a cut-off group holds a button in view.
    QToolButton* MoreButton() const { return more_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Entry {
        QToolButton* button;
        QAction* action;
        size_t group;
    };

    void Fit();
    // The menu's entries follow their buttons: only those cut off and shown, enabled as they are.
    void SyncMenu();

    QWidget* strip_;
    QToolButton* more_;
    QMenu* menu_;
    std::vector<QWidget*> groups_;
    std::vector<Entry> entries_;
    int fullWidth_ = 0;
    size_t firstCut_ = 0;  // groups from here on are out of view
};

}  // namespace velmora
