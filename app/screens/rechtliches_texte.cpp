// The maker's legal notice and privacy statement in English, shown for
// every interface language without texts of its own; the German and the
// Portuguese texts are in rechtliches_texte_de.cpp and _pt.cpp. Here too:
// the maker's data, the choice of texts and their date.

#include "screens/rechtliches_seite.h"

namespace velmor::rechtstexte {

// The name is also written out inside some sentences of the legal texts, so a change here does not
// reach those; they have to be edited in each language.
QString hersteller() { return QStringLiteral("Velmor Software GmbH"); }
QString kontaktMail() { return QStringLiteral("kontakt@velmor.example"); }
// Used twice in the English and in the German privacy statement: in the controller's details of
// section 1 and for requests about the reader's rights in section 8.
QString datenschutzMail() { return QStringLiteral("datenschutz@velmor.example"); }

// The object is built on the first call, so the texts in other files can ask for it at any time,
// whatever the order in which files are initialised. The texts are built once from these values
// and then kept, so the data must be complete before the first text is asked for.
const Angaben& angaben() {
    // The registered data are not known to this build; the lines that name
    // them appear once they are filled in here.
    static const Angaben a;
    return a;
}

// Nothing is put between the two parts, so a prefix carries its own colon and space: "Register
// number: " and "123" give "Register number: 123". With an empty value the label goes as well, and
// ohneLuecken() can then drop the line.
QString zeile(const QString& praefix, const QString& wert) { return wert.isEmpty() ? QString() : praefix + wert; }

// Empty parts are removed before joining, because join() would keep their separators: "A", "" and
// "B" give "A, B" and not "A, , B". If all parts are empty the result is empty too.
QString aufzaehlung(const QStringList& teile) {
    QStringList da;
    for (const QString& t : teile)
        if (!t.isEmpty())
            da << t;
    return da.join(QStringLiteral(", "));
}

// Works from the inside out: a section first loses its empty paragraphs and is kept only if one is
// left, so no heading stands alone. The order of sections and paragraphs stays. Only zero length
// counts as empty; a paragraph holding a space is kept, and the title plays no part in the
// decision.
RechtsText ohneLuecken(const RechtsText& text) {
    RechtsText ergebnis;
    for (const RechtsAbschnitt& a : text) {
        QStringList absaetze;
        for (const QString& p : a.absaetze)
            if (!p.isEmpty())
                absaetze << p;
        if (!absaetze.isEmpty())
            ergebnis.append({a.titel, absaetze});
    }
    return ergebnis;
}

// The match is exact: "pt" stays "pt", while "fr", an empty code or a longer form such as "pt_BR"
// gives "en".
QString textSprache(const QString& code) {
    return code == u"de" || code == u"pt" ? code : QStringLiteral("en");
}

// textSprache() has already reduced the code to three values, so the last branch means English and
// needs no test. The reference points to a static text and stays valid until the program ends.
const RechtsText& impressum(const QString& code) {
    const QString s = textSprache(code);
    return s == u"de" ? impressumDeutsch() : s == u"pt" ? impressumPortugiesisch() : impressumEnglisch();
}

const RechtsText& datenschutz(const QString& code) {
    const QString s = textSprache(code);
    return s == u"de" ? datenschutzDeutsch() : s == u"pt" ? datenschutzPortugiesisch() : datenschutzEnglisch();
}

// This table knows more languages than textSprache(): for "it" the reader gets the English text
// with an Italian date. A new date has to be entered in every row and in the fallback below, since
// nothing is computed from a common value.
QString stand(const QString& code) {
    // Written by hand: each language's own way with a day's number.
    static const QList<std::pair<QString, QString>> daten = {
        {QStringLiteral("de"), QStringLiteral("1. November 2026")},
        {QStringLiteral("en"), QStringLiteral("November 1, 2026")},
        {QStringLiteral("es"), QStringLiteral("1 de noviembre de 2026")},
        {QStringLiteral("fr"), QStringLiteral("1er novembre 2026")},
        {QStringLiteral("it"), QStringLiteral("1º novembre 2026")},
        {QStringLiteral("pt"), QStringLiteral("1º de novembro de 2026")},
        {QStringLiteral("tr"), QStringLiteral("1 Kasım 2026")},
    };
    for (const auto& [c, datum] : daten)
        if (c == code)
            return datum;
    // Reached by codes without a row, such as "nl"; it repeats the English row to match the
    // English text they are shown.
    return QStringLiteral("November 1, 2026");
}

// Lists all lines for all languages and leaves it to ohneLuecken() to remove those without data.
// While angaben() is empty, five of the seven sections remain: the register and the VAT sections
// vanish with their headings, the first keeps the maker's name and the country, and the chamber
// section keeps only `keineRegeln`.
RechtsText impressumAus(const ImpressumWorte& w) {
    const Angaben& a = angaben();
    // The sentence `eingetragen` has no value of its own, so it is tied to the register data by
    // hand: it appears as soon as the court or the number is known. Added without that test, it
    // would keep the register section alive with no data in it.
    return ohneLuecken({
        {w.angabenTitel,
         {hersteller(), a.strasse, a.ort, w.land, zeile(w.zweigniederlassung, a.zweigniederlassung),
          zeile(w.vertreter, a.vertreter)}},
        {w.kontaktTitel, {zeile(w.telefon, a.telefon), w.mail + kontaktMail()}},
        {w.registerTitel,
         {a.registergericht.isEmpty() && a.registernummer.isEmpty() ? QString() : w.eingetragen,
          zeile(w.registergericht, a.registergericht), zeile(w.registernummer, a.registernummer)}},
        {w.ustTitel, {zeile(w.ustId, a.ustId)}},
        {w.kammerTitel, {zeile(w.kammer, a.kammer), w.keineRegeln}},
        {w.streitTitel, {w.streit}},
        {QStringLiteral("Velmor PDF"), {w.programm, w.komponenten}},
    });
}

// Built on the first call and returned by reference afterwards. The designated names must follow
// the order in which ImpressumWorte declares them. A prefix left out would show its value without
// a label, while a sentence left out, such as `streit`, would silently disappear, and its section
// with it. {lizenzen} must stay spelled exactly so, because html() searches for it.
const RechtsText& impressumEnglisch() {
    static const RechtsText text = impressumAus({
        .angabenTitel = QStringLiteral("Information pursuant to Section 5 DDG (German Digital Services Act)"),
        .land = QStringLiteral("Germany"),
        .zweigniederlassung = QStringLiteral("Branch office: "),
        .vertreter = QStringLiteral("Represented by the managing directors: "),
        .kontaktTitel = QStringLiteral("Contact"),
        .telefon = QStringLiteral("Telephone: "),
        .mail = QStringLiteral("E-mail: "),
        .registerTitel = QStringLiteral("Commercial register"),
        .eingetragen = QStringLiteral("Entered in the commercial register."),
        .registergericht = QStringLiteral("Register court: "),
        .registernummer = QStringLiteral("Register number: "),
        .ustTitel = QStringLiteral("VAT identification number"),
        .ustId = QStringLiteral("VAT identification number according to Section 27 a of the German VAT Act: "),
        .kammerTitel = QStringLiteral("Chambers and professional regulations"),
        .kammer = QStringLiteral("Velmor Software GmbH is a member of the following chamber: "),
        .keineRegeln = QStringLiteral("No special professional regulations apply to its business."),
        .streitTitel = QStringLiteral("Consumer dispute resolution"),
        .streit = QStringLiteral("We are neither willing nor obliged to take part in dispute resolution proceedings "
                                 "before a consumer arbitration board."),
        .programm = QStringLiteral("Velmor PDF is a program of Velmor Software GmbH. All rights reserved."),
        .komponenten = QStringLiteral(
            "The program contains open-source components, among them PDFium under the BSD licence, Qt under the "
            "LGPL 3, OpenSSL under the Apache License 2.0, nlohmann/json and the German hyphenation patterns under "
            "the MIT licence, and zlib. Their licence texts are listed under “{lizenzen}” at the top right of this "
            "page."),
    });
    return text;
}

// Not passed through ohneLuecken(), so each paragraph here must have text of its own; the optional
// data stand only inside aufzaehlung(). With no data filled in, the controller's list shrinks from
// six parts to three: the name, "Germany" and the e-mail address.
const RechtsText& datenschutzEnglisch() {
    // Each string in the inner list becomes one paragraph, and one starting with "• " is indented
    // by html(). The pieces of a literal are joined without a gap, so each must end with its own
    // space. The 20 hours and seven days in section 4 are plain words, not read from a setting, so
    // a change in behaviour needs a change of text.
    static const RechtsText text = {
        {QStringLiteral("1. Controller"),
         {QStringLiteral("The controller within the meaning of the General Data Protection Regulation (GDPR) is ") +
              aufzaehlung({hersteller(), angaben().strasse, angaben().ort, QStringLiteral("Germany"),
                           zeile(QStringLiteral("telephone "), angaben().telefon),
                           QStringLiteral("e-mail ") + datenschutzMail()}) +
              QStringLiteral("."),
          QStringLiteral("We have not appointed a data protection officer because fewer than twenty people in our "
                         "company are regularly engaged in processing personal data and we carry out no processing "
                         "that requires one.")}},
        {QStringLiteral("2. Processing on your device"),
         {QStringLiteral("Velmor PDF processes your documents, scans, comments, form data and signatures only on "
                         "your device. We receive none of these data."),
          QStringLiteral("• There is no user account and no sign-in."),
          QStringLiteral("• The program contains no advertising, no analytics or statistics services, no tracking "
                         "and sends no crash reports.")}},
        {QStringLiteral("3. What is stored on your device"),
         {QStringLiteral("The program keeps a settings file in your user folder. Among other things it holds the "
                         "author name for comments, the chosen colours and stroke widths, language and appearance, "
                         "the list of recently opened files, the tabs of the last session and the time of the last "
                         "update check."),
          QStringLiteral("At your request it also stores stamps, handwritten signatures, signature profiles and "
                         "digital IDs. These data never leave your device; you can remove them at any time in the "
                         "program or by deleting the files.")}},
        {QStringLiteral("4. Notice of new versions"),
         {QStringLiteral("At most every 20 hours, and when you look for updates in the settings, the program fetches "
                         "a small version file from our server. For technical reasons your IP address is "
                         "transmitted; the request carries no further parameters and no identifier. Our server keeps "
                         "the IP address in log files for at most seven days to fend off attacks (Art. 6(1)(f) "
                         "GDPR).")}},
        {QStringLiteral("5. Printers, scanners and text recognition"),
         {QStringLiteral("The program looks for and uses printers and scanners only in your local network. Text "
                         "recognition runs with the text recognition installed on your device; no pages are sent "
                         "anywhere for it.")}},
        {QStringLiteral("6. What you send yourself"),
         {QStringLiteral("Some functions transmit data only when you start them explicitly:"),
          QStringLiteral("• Links in documents are opened in the browser only after you confirm."),
          QStringLiteral("• For timestamps on signatures only a hash value of the document is sent to the timestamp "
                         "service you chose, never the document itself."),
          QStringLiteral("• When you convert a web page, the program fetches the address you typed."),
          QStringLiteral("• Printing, sharing by e-mail and opening with other programs pass the file to the device "
                         "or program you chose.")}},
        {QStringLiteral("7. Permissions on Android"),
         {QStringLiteral("The Android version asks only for the permissions a function needs: access to the files "
                         "you open or save, the microphone for sound comments and the local network for printers "
                         "and scanners. You can withdraw any permission in the system settings.")}},
        {QStringLiteral("8. Your rights"),
         {QStringLiteral("Where we process personal data, you have the right of access, rectification, erasure, "
                         "restriction of processing, data portability and objection, and the right to lodge a "
                         "complaint with a data protection supervisory authority. Write to us at ") +
              datenschutzMail() + QStringLiteral(".")}},
        {QStringLiteral("9. Changes to this statement"),
         {QStringLiteral("We adapt this statement when the program or the law changes. The version the program "
                         "shows applies.")}},
    };
    return text;
}

}  // namespace velmor::rechtstexte
