// Forms at save: preparation leaves placeholders in the document being
// written (every existing widget marked, a bare Square for every new
// field), which the form-field pass turns into real fields; filling then
// sets the changed values through the engine's own form filling, so that
// each field gets the appearance the engine draws for it.

#include "data/engine/anmerkungen_schreiben.h"

#include "kern/fehler.h"
#include "data/formular/formular.h"
#include "plattform/engine_arbeiter.h"

#include <QFuture>
#include <QHash>
#include <QSet>

#include <algorithm>


namespace velmor::anmerkungen_schreiben {

namespace {


// What filling did with one widget.
enum class Gefuellt { keinFeld, gesetzt, unberuehrt, verweigert };

ZustandsFehler feldNichtGefuellt(const QString& name) {
    return ZustandsFehler(QStringLiteral("Feld „{0}“ ließ sich nicht ausfüllen"), {name});
}

// The value of one widget of a field to fill, the field taking input.
Gefuellt wertEingeben(FPDF_FORMHANDLE formular, FPDF_PAGE seite, FPDF_ANNOTATION widget, const QString& wert,
                    const QSet<QString>& exporte) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    auto fokus = [&] { return pd.FORM_SetFocusedAnnot(formular, widget) != 0; };
    auto formText = [&](auto getter) {
        return _breitLesen([&](void* puffer, unsigned long laenge) {
            return getter(formular, widget, static_cast<FPDF_WCHAR*>(puffer), laenge);
        });
    };
    EngineArena arena;
    // Typing into a field that does not take text (read-only, a combo box
    // without its own entries) changes nothing and tells nothing.
    auto tippen = [&](bool bestaetigen) {
        const QString vorher = formText(pd.FPDFAnnot_GetFormFieldValue);
        pd.FORM_SelectAllText(formular, seite);
        pd.FORM_ReplaceSelection(formular, seite, _breitText(wert, arena));
        // A combo box takes typed text only when it is confirmed.
        if (bestaetigen)
            pd.FORM_OnKeyDown(formular, seite, FWL_VKEY_Return, 0);
        pd.FORM_ForceToKillFocus(formular);
        const QString nachher = formText(pd.FPDFAnnot_GetFormFieldValue);
        // The engine's text input keeps 16 bits of each character: one
        // beyond them (an emoji) would be saved as another character.
        const bool ausserhalb = std::any_of(wert.cbegin(), wert.cend(), [](QChar c) { return c.isSurrogate(); });
        return nachher != wert && (nachher == vorher || ausserhalb) ? Gefuellt::verweigert : Gefuellt::gesetzt;
    };
    // A button is switched by a space key stroke when it is not in the
    // wanted state yet.
    auto schalten = [&](bool an) {
        if (bool(pd.FPDFAnnot_IsChecked(formular, widget)) == an)
            return Gefuellt::gesetzt;
        if (!fokus())
            return Gefuellt::verweigert;
        pd.FORM_OnChar(formular, seite, ' ', 0);
        pd.FORM_ForceToKillFocus(formular);
        return Gefuellt::gesetzt;
    };
    switch (pd.FPDFAnnot_GetFormFieldType(formular, widget)) {
    case FPDF_FORMFIELD_TEXTFIELD:
        if (!fokus())
            return Gefuellt::verweigert;
        // The engine draws a widget anew only when its value changes: a
        // field that already holds the value (two fields of one name, the
        // value written before the engine fills them) would keep an
        // appearance that shows another one. It is emptied first, so that
        // typing the value changes it.
        if (!wert.isEmpty() && formText(pd.FPDFAnnot_GetFormFieldValue) == wert) {
            pd.FORM_SelectAllText(formular, seite);
            pd.FORM_ReplaceSelection(formular, seite, _breitText(QString(), arena));
            pd.FORM_ForceToKillFocus(formular);
            if (!fokus())
                return Gefuellt::verweigert;
        }
        return tippen(false);
    case FPDF_FORMFIELD_CHECKBOX: {
        // Widgets of one check box with on-states of their own: the value
        // turns on the one that exports it, the others off.
        const bool an = !wert.isEmpty() && wert != formular::aus &&
                        (!exporte.contains(wert) || formText(pd.FPDFAnnot_GetFormFieldExportValue) == wert);
        return schalten(an);
    }
    case FPDF_FORMFIELD_RADIOBUTTON:
        // Only the button that exports the value is switched on; a value no
        // button exports leaves the group as it is.
        if (formText(pd.FPDFAnnot_GetFormFieldExportValue) != wert)
            return Gefuellt::unberuehrt;
        return schalten(true);
    case FPDF_FORMFIELD_COMBOBOX:
    case FPDF_FORMFIELD_LISTBOX: {
        const bool menue = pd.FPDFAnnot_GetFormFieldType(formular, widget) == FPDF_FORMFIELD_COMBOBOX;
        std::optional<int> index;
        const int anzahl = pd.FPDFAnnot_GetOptionCount(formular, widget);
        for (int i = 0; i < anzahl; ++i) {
            const QString option = _breitLesen([&](void* puffer, unsigned long laenge) {
                return pd.FPDFAnnot_GetOptionLabel(formular, widget, i, static_cast<FPDF_WCHAR*>(puffer), laenge);
            });
            if (option == wert)
                index = i;  // the last one that matches
        }
        if (!fokus())
            return Gefuellt::verweigert;
        // A value outside the choices is typed into a combo box; a list box
        // keeps its selection.
        if (!index && menue)
            return tippen(true);
        // A list of several choices holds the chosen one alone afterwards,
        // as the model does.
        constexpr int mehrfachAuswahl = 1 << 21;
        if (index && !menue && (pd.FPDFAnnot_GetFormFieldFlags(formular, widget) & mehrfachAuswahl))
            for (int i = 0; i < anzahl; ++i)
                if (i != *index && pd.FPDFAnnot_IsOptionSelected(formular, widget, i))
                    pd.FORM_SetIndexSelected(formular, seite, i, 0);
        if (index)
            pd.FORM_SetIndexSelected(formular, seite, *index, 1);
        pd.FORM_ForceToKillFocus(formular);
        return index ? Gefuellt::gesetzt : Gefuellt::unberuehrt;
    }
    default:
        return Gefuellt::keinFeld;
    }
}

// The value of one widget of a field to fill. `exporte`: the export values
// of the field's check box widgets. A read-only field keeps the user from
// typing, not its value from being written: the engine takes input only
// into a field that is not read-only, so the flag is lifted for the input
// and set again.
Gefuellt wertSetzen(FPDF_FORMHANDLE formular, FPDF_PAGE seite, FPDF_ANNOTATION widget, const QString& wert,
                    const QSet<QString>& exporte) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    constexpr int nurLesen = 1;
    const int flags = pd.FPDFAnnot_GetFormFieldFlags(formular, widget);
    if (!(flags & nurLesen))
        return wertEingeben(formular, seite, widget, wert, exporte);
    if (!pd.FPDFAnnot_SetFormFieldFlags(formular, widget, flags & ~nurLesen))
        return Gefuellt::verweigert;
    Gefuellt ergebnis = Gefuellt::verweigert;
    try {
        ergebnis = wertEingeben(formular, seite, widget, wert, exporte);
    } catch (...) {
        pd.FPDFAnnot_SetFormFieldFlags(formular, widget, flags);
        throw;
    }
    pd.FPDFAnnot_SetFormFieldFlags(formular, widget, flags);
    return ergebnis;
}

// The export values of the check box widgets of the fields to fill, by
// field name.
QHash<QString, QSet<QString>> kaestchenExporte(FPDF_DOCUMENT dokument, FPDF_FORMHANDLE formular,
                                               const QMap<QString, FeldWert>& werte) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    QHash<QString, QSet<QString>> exporte;
    if (std::none_of(werte.cbegin(), werte.cend(),
                     [](const FeldWert& w) { return w.typ == FeldTyp::kontrollkaestchen; }))
        return exporte;
    for (int i = 0; i < pd.FPDF_GetPageCount(dokument); ++i) {
        // The engine tells a widget's export value only on a page its form
        // filling has loaded; on any other it gives none, and every widget
        // would count as exporting the value.
        EngineFormularSeite seite(dokument, i, formular);
        for (int j = 0; seite && j < pd.FPDFPage_GetAnnotCount(seite.get()); ++j) {
            EngineAnmerkung widget(seite.get(), j);
            if (!widget || pd.FPDFAnnot_GetFormFieldType(formular, widget.get()) != FPDF_FORMFIELD_CHECKBOX)
                continue;
            const auto lesen = [&](auto getter) {
                return _breitLesen([&](void* puffer, unsigned long laenge) {
                    return getter(formular, widget.get(), static_cast<FPDF_WCHAR*>(puffer), laenge);
                });
            };
            const QString name = lesen(pd.FPDFAnnot_GetFormFieldName);
            if (werte.contains(name))
                exporte[name].insert(lesen(pd.FPDFAnnot_GetFormFieldExportValue));
        }
    }
    return exporte;
}

}  // namespace

// ---- User-interface side --------------------------------------------------------

QFuture<bool> formularVorbereiten(qint64 handle, const QMap<int, QList<QPair<QString, FormFeldZeiger>>>& neue) {
    QMap<int, QList<QPair<QString, PdfRechteck>>> platzhalter;
    for (auto it = neue.cbegin(); it != neue.cend(); ++it)
        for (const auto& [id, feld] : it.value())
            if (feld)
                platzhalter[it.key()] << qMakePair(id, feld->rechteck);
    return EngineArbeiter::instanz().mitDokument(
        handle, [platzhalter](FPDF_DOCUMENT d) { return _vorbereitenImHintergrund(d, platzhalter); });
}

QFuture<QByteArray> formularAusfuellen(const QByteArray& daten, const QMap<QString, FeldWert>& werte,
                                       bool anhaengen) {
    if (werte.isEmpty())
        return QtFuture::makeReadyFuture(daten);
    return EngineArbeiter::instanz().ausfuehren(
        [daten, werte, anhaengen] { return _ausfuellenImHintergrund(daten, werte, anhaengen); });
}

// ---- Worker side ------------------------------------------------------------------

bool _vorbereitenImHintergrund(FPDF_DOCUMENT dokument, const QMap<int, QList<QPair<QString, PdfRechteck>>>& neue) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    const int seiten = pd.FPDF_GetPageCount(dokument);
    // A new field whose page is not in the document would vanish without a
    // word.
    for (auto it = neue.cbegin(); it != neue.cend(); ++it)
        if (!it.value().isEmpty() && (it.key() < 0 || it.key() >= seiten))
            throw seiteNichtGeladen(it.key());
    bool etwas = false;
    for (int i = 0; i < seiten; ++i) {
        const QList<QPair<QString, PdfRechteck>> felder = neue.value(i);
        EngineSeite seite(dokument, i);
        if (!seite) {
            if (!felder.isEmpty())
                throw seiteNichtGeladen(i);
            continue;
        }
        // The existing widgets stay untouched: the form-field pass finds
        // them on the pages. A key of ours on them would be written into
        // every widget of the file, a signed signature's among them.
        for (int j = 0; !etwas && j < pd.FPDFPage_GetAnnotCount(seite.get()); ++j) {
            EngineAnmerkung anmerkung(seite.get(), j);
            etwas = anmerkung && pd.FPDFAnnot_GetSubtype(anmerkung.get()) == FPDF_ANNOT_WIDGET;
        }
        const PdfPunkt ursprung = _seitenUrsprung(seite.get());
        // The form pass lays a new field out upright on a page shown turned.
        const int drehung = pd.FPDFPage_GetRotation(seite.get());
        for (const auto& [id, r] : felder) {
            EngineAnmerkung platzhalter = _anlegen(seite.get(), FPDF_ANNOT_SQUARE);
            _rechteckSetzen(platzhalter.get(),
                            {r.links + ursprung.x, r.unten + ursprung.y, r.rechts + ursprung.x, r.oben + ursprung.y});
            _textSetzen(platzhalter.get(), "VelmorFeld", id);
            if (drehung > 0 && drehung < 4)
                _textSetzen(platzhalter.get(), "VelmorDrehung", QString::number(drehung));
            etwas = true;
        }
    }
    return etwas;
}

QByteArray _ausfuellenImHintergrund(const QByteArray& daten, const QMap<QString, FeldWert>& werte,
                                    bool anhaengen) {
    const PdfiumBindungen& pd = _pdfiumLaden();
    EngineDokument dokument = _dokumentLaden(daten);
    QSet<QString> gesetzt, verweigert;
    bool seiteFehlt = false;
    {
        // Left before the document closes.
        EngineFormular formular = _formularOeffnen(dokument.get());
        // Without form filling no value can be set.
        if (!formular)
            throw feldNichtGefuellt(werte.firstKey());
        const QHash<QString, QSet<QString>> exporte = kaestchenExporte(dokument.get(), formular.get(), werte);
        for (int i = 0; i < pd.FPDF_GetPageCount(dokument.get()); ++i) {
            EngineFormularSeite seite(dokument.get(), i, formular.get());
            if (!seite) {
                seiteFehlt = true;
                continue;
            }
            for (int j = 0; j < pd.FPDFPage_GetAnnotCount(seite.get()); ++j) {
                EngineAnmerkung widget(seite.get(), j);
                if (!widget || pd.FPDFAnnot_GetSubtype(widget.get()) != FPDF_ANNOT_WIDGET)
                    continue;
                const QString name = _breitLesen([&](void* puffer, unsigned long laenge) {
                    return pd.FPDFAnnot_GetFormFieldName(formular.get(), widget.get(),
                                                         static_cast<FPDF_WCHAR*>(puffer), laenge);
                });
                const auto wert = werte.constFind(name);
                if (wert == werte.cend())
                    continue;
                switch (wertSetzen(formular.get(), seite.get(), widget.get(), wert->wert, exporte.value(name))) {
                case Gefuellt::gesetzt: gesetzt.insert(name); break;
                case Gefuellt::verweigert: verweigert.insert(name); break;
                default: break;
                }
            }
            pd.FORM_ForceToKillFocus(formular.get());
        }
    }
    // A value that none of its widgets took, where one refused it or may sit
    // on a page that did not load, would be lost while the save succeeds.
    for (auto it = werte.cbegin(); it != werte.cend(); ++it)
        if (!gesetzt.contains(it.key()) && (verweigert.contains(it.key()) || seiteFehlt))
            throw feldNichtGefuellt(it.key());
    return _speichern(dokument.get(), anhaengen ? FPDF_INCREMENTAL : 0);
}

}  // namespace velmor::anmerkungen_schreiben
