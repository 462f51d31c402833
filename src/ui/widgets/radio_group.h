// A captioned group of radio buttons with one chosen item, addressed by index.
#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

namespace velmora {

class RadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    // Items are laid out row by row in `columns` columns.
    RadioGroup(const QString& title, const QStringList& items, int columns = 1,
               QWidget* parent = nullptr);

    int Count() const;
    int ItemIndex() const;  // -1 when no item is chosen
    // Emits itemChanged only when the choice really changes, by program as by the user.
    void SetItemIndex(int index);
    QString ItemText(int index) const;
    void SetItemText(int index, const QString& text);
    QRadioButton* Button(int index) const;

  signals:
    void itemChanged(int index);

  private:
    QButtonGroup* group_;
};

}  // namespace velmora
