#pragma once
// Typing on a page: the text entry that writes a new free text, text box or
// callout (or new page text) at its anchor, and the field entry that fills
// a form text field in a box laid exactly over it, with Tab and Shift+Tab
// through the page's text fields in tab order and on to the neighbouring
// pages.
//
// Both commit when their input loses the keyboard focus, so a tap
// elsewhere, Escape, Tab past the last field or any other focus change
// keeps what was typed; only an entry with nothing but white space creates
// nothing. A context menu or another window taking the focus for a moment
// does not count as leaving the entry.
//
// A page overlay owns one SeitenEingabe (its text-entry companion); the
// boxes are children of the overlay, placed from page-space geometry through
// the overlay's mapping and moved with its size. Everything the entries hand
// on goes through the overlay's current inputs. The overlay keeps the entry
// across its own rebuilds, calls feldAnfrageBearbeiten at the start and
// aufbauen at the end of each build, and on a tap while an entry is open
// only ends that entry.

#include "widgets/anmerkungs_ebene.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include <QFrame>
class QKeyEvent;
class QLabel;
class QTextEdit;
class QToolButton;

namespace velmor {

class SeitenEingabe : public QObject, public EbenenTexteingabe {
    Q_OBJECT
public:
    // Gap between the tool row and the text field, and the tool row's
    // height: the field's top lies on the anchor.
    static constexpr double zeilenHoehe = 30;
    static constexpr double abstand = 4;
    static constexpr double mindestBreite = 160;

    explicit SeitenEingabe(AnmerkungsEbene& ebene);
    ~SeitenEingabe() override;

    // ---- text entry ----
    // Opens text entry (replacing an open one, whose text is dropped) and
    // focuses it once the overlay is shown.
    void schreibenBeginnen(const SchreibEintrag& eintrag) override;
    // Commits and closes text entry; nothing when none is open.
    void schreibenBeenden() override;
    std::optional<SchreibEintrag> schreibEintrag() const override { return _schreibEintrag; }

    // ---- field entry ----
    // A tap on a field: a writable text field opens in place, any other
    // goes to feldAntippen.
    void feldTippen(const FormFeldZeiger& feld) override;
    // Commits and closes field entry; nothing when no field is open.
    void feldBeenden() override;
    FormFeldZeiger feld() const override { return _feld; }
    // Takes a request of the tool state to open this page's first (or
    // last) writable text field.
    void feldAnfrageBearbeiten() override;
    // The page's writable text fields in tab order.
    QList<FormFeldZeiger> tabFelder() const;

    // Any entry is open.
    bool offen() const { return _schreibEintrag || _feld; }
    // Ends whatever is open (the overlay's tap does this).
    void beenden();

    // Places the open boxes for the overlay's current size and style.
    void aufbauen() override;

    // Font size in pixels of the field box for a field `hoehe` pixels high
    // shown at zoom `z`: its own size or 10, times z, at most 0.8 × the
    // height and at least 6.
    static double feldSchrift(double schriftgroesse, double z, double hoehe);
    // The family shown for a standard family: "Times New Roman" for Times,
    // "Courier New" for Courier, else "Helvetica".
    static QString anzeigeFamilie(const QString& familie);

    QWidget* schreibKasten() const { return _schreibKasten.data(); }
    QWidget* feldKasten() const { return _feldKasten; }

protected:
    bool eventFilter(QObject* objekt, QEvent* ereignis) override;

private:
    const AnmerkungsEbenenEingaben& _e() const { return _ebene->eingaben(); }
    AnmerkungsSteuerung* _st() const { return _ebene->steuerung(); }
    void _platzieren();
    // Ends an entry whose input no longer has the focus.
    void _ohneFokusBeenden();
    // Hands a committed entry on: at once, or after the running deletion
    // while the entry goes with its overlay.
    void _abgeben(std::function<void()> abgabe);

    void _schreibKastenBauen();
    void _schreibKastenAktualisieren();
    QToolButton* _knopf(const QString& text, const QString& tipp, const std::function<void()>& aktion,
                        bool aktiv = false, bool fett = false);
    bool _schreibTaste(QKeyEvent* e);
    QString _schreibTextLesen() const;

    void _feldKastenBauen(bool mehrzeilig);
    bool _feldTaste(QKeyEvent* e);
    QString _feldTextLesen() const;
    void _feldTextSetzen(const QString& text, bool markieren);
    void _feldFokus();

    QPointer<AnmerkungsEbene> _ebene;
    bool _ende = false;
    // Counts the openings of either entry.
    int _geoeffnet = 0;

    std::optional<SchreibEintrag> _schreibEintrag;
    QPointer<QFrame> _schreibKasten;
    QPointer<QFrame> _werkzeugZeile;
    QPointer<QTextEdit> _schreibText;
    QPointer<QLabel> _groesseLabel;
    QList<QPointer<QToolButton>> _familienKnoepfe;
    QPointer<QToolButton> _fettKnopf;
    QString _schreibStand;

    FormFeldZeiger _feld;
    // The input laid over the open field: a QLineEdit, or a QPlainTextEdit
    // for a multi-line field.
    QPointer<QWidget> _feldKasten;
    // The open field's value as the box showed it when it opened: the box
    // reads line breaks and other characters its own way, so an unedited
    // value may read back differently and is no change.
    QString _feldGezeigt;
    // The box changes its input between a one-line and a multi-line field:
    // the focus that moves then is no commit.
    bool _feldWechsel = false;
};

}  // namespace velmor
