#pragma once
// The start page: the first screen of the application, at the bottom of the
// page stack for the whole run. It offers the ways to begin (open, scan,
// merge, convert, batch, new), the settings and the legal page, the tabs of
// the last run and the recently opened files. The same start choice shows
// inside the workspace page when the user switches to it there.

#include "kern/datei_daten.h"

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmor {

class ZusammenfuehrenSammler;

// The button "Letzte Sitzung wiederherstellen": shown while the settings
// hold tab paths of the last run and no tab is open.
class SitzungWiederherstellen : public QWidget {
    Q_OBJECT
public:
    explicit SitzungWiederherstellen(QWidget* parent = nullptr);

    // Shows or hides the button from the settings and the workspace. Also
    // run when the start choice comes on screen again: the workspace forgets
    // its tabs without notice when its page ends.
    void _aktualisieren();

protected:
    void changeEvent(QEvent* ereignis) override;

private:
    void _wiederherstellen();

    QPushButton* _knopf = nullptr;
};

// The list of recently opened files, newest first; hidden while empty.
class ZuletztGeoeffnet : public QWidget {
    Q_OBJECT
public:
    explicit ZuletztGeoeffnet(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* ereignis) override;
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    void _aktualisieren();
    void _oeffnen(const QString& pfad);

    QLabel* _ueberschrift = nullptr;
    QWidget* _karte = nullptr;
    QVBoxLayout* _eintraege = nullptr;
    QStringList _gezeigt;
    // Changed while out of sight: rebuilt when its page shows.
    bool _veraltet = false;
};

// The start choice: logo, the seven start buttons, settings and legal
// page, an optional extra block, then the last run's tabs and the recent
// files, in a centred scrolling column.
class StartAuswahl : public QWidget {
    Q_OBJECT
public:
    // `zusatz` (may be null) is placed below the settings and legal buttons.
    explicit StartAuswahl(QWidget* zusatz = nullptr, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* ereignis) override;
    void showEvent(QShowEvent* ereignis) override;

private:
    void _aktualisieren();

    struct Knopf {
        QPushButton* knopf;
        int symbol;
        const char* betonung;
    };
    QList<Knopf> _knoepfe;
    QLabel* _untertitel = nullptr;
    SitzungWiederherstellen* _sitzung = nullptr;
};

class Startseite : public QWidget {
    Q_OBJECT
public:
    explicit Startseite(const QStringList& argumente, QWidget* parent = nullptr);

    const QStringList& argumente() const { return _argumente; }

protected:
    void showEvent(QShowEvent* ereignis) override;
    void hideEvent(QHideEvent* ereignis) override;

private:
    // Builds the page's choices on first use and shows them.
    void _auswahlZeigen();
    // With "--zusammenfuehren" the paths after it go to the collector;
    // otherwise the first argument that names an existing PDF or UDF file
    // opens.
    void _argumenteOeffnen();

    QStringList _argumente;
    // The file the arguments name, read from the start on: its bytes are
    // there by the time the first frame is, not only then asked for.
    QFuture<std::optional<DateiDaten>> _anfangsDatei;
    StartAuswahl* _auswahl = nullptr;
    // The file named at start is opening and has not covered the page yet.
    bool _anfangsDateiOffen = false;
    ZusammenfuehrenSammler* _sammler = nullptr;
};

}  // namespace velmor
