#pragma once
// The top bar of a full page: a back button, the page title and actions on
// the right.

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace velmor {

class Titelleiste : public QWidget {
    Q_OBJECT
public:
    // `zurueckSchluessel` is the object name of the back button.
    Titelleiste(const QString& zurueckSchluessel, QWidget* parent = nullptr);

    void setzeTitel(const QString& titel);
    void setzeZurueckHinweis(const QString& hinweis);
    // Places `aktion` at the right end of the bar.
    void aktionHinzufuegen(QWidget* aktion);

    QToolButton* zurueckKnopf() const { return _zurueck; }

signals:
    void zurueck();

protected:
    void changeEvent(QEvent* ereignis) override;

private:
    void _symbolSetzen();

    QToolButton* _zurueck = nullptr;
    QLabel* _titel = nullptr;
    QHBoxLayout* _layout = nullptr;
};

}  // namespace velmor
