#pragma once
// The merge screen: the user puts the PDFs to be merged into their final
// order, adds more and takes some out. It neither reads nor merges files;
// the shell merges the list it returns.

#include "kern/datei_daten.h"

#include <QFuture>
#include <QList>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmor {

class ZusammenfuehrenSeite : public QWidget {
    Q_OBJECT
public:
    // The caller's list is copied, never changed.
    explicit ZusammenfuehrenSeite(QList<DateiDaten> dateien, QWidget* parent = nullptr);

    // Pushes the screen on the navigator of `kontext`. Completes with the
    // ordered list when the user merges, with none when the screen is left
    // otherwise (or there is no navigator).
    static QFuture<std::optional<QList<DateiDaten>>> zeigen(QWidget* kontext, const QList<DateiDaten>& dateien);

    const QList<DateiDaten>& dateien() const { return _dateien; }

    // Asks for more PDFs and appends them in the order given; a cancelled
    // picker changes nothing. The same file may come twice.
    void _hinzufuegen();
    // Moves the file at `alt` to `neu`, counted in the list without it.
    void _verschieben(int alt, int neu);
    // "1,5 MB" (one decimal, the language's decimal sign) from 1 MiB on,
    // else whole KiB: "2 KB".
    static QString _groesse(const DateiDaten& datei);

signals:
    // The user merges: the list in its final order.
    void zusammenfuehren(const QList<DateiDaten>& dateien);

protected:
    void changeEvent(QEvent* ereignis) override;

private:
    void _aufbauen();
    void _texteSetzen();
    // The row under a position of the list (in list coordinates), counted
    // without the row being dragged.
    int _zeileBei(int y, int ohne) const;

    QList<DateiDaten> _dateien;
    class Titelleiste* _leiste = nullptr;
    QPushButton* _weitere = nullptr;
    QLabel* _hinweis = nullptr;
    QWidget* _liste = nullptr;
    QVBoxLayout* _zeilen = nullptr;
    QPushButton* _los = nullptr;
};

}  // namespace velmor
