/*
 * Holds the fixed content of the questionnaire: the questions with their phases, the page kind and
 * labels for each, the cultural-background list and the mapping of labels to backend ids.
 * Everything hangs on plain strings: a question's id selects its explanation, options and page,
 * and a label's exact text selects its backend id. The tables are function-local statics, built on
 * first use and then shared, so callers get the same content in the same order each time.
 */
#include "intake_questions.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace tovana {

namespace {

// Read in both directions, by intakeOriginName and intakeOriginFromName. An origin without a row
// here would get an empty name and could not be parsed back.
const QList<QPair<IntakeOrigin, QString>> &originNames()
{
    static const QList<QPair<IntakeOrigin, QString>> names{
        {IntakeOrigin::authFlow, u"authFlow"_s},
        {IntakeOrigin::preScreen, u"preScreen"_s},
        {IntakeOrigin::connectGate, u"connectGate"_s},
        {IntakeOrigin::genderPreferenceGate, u"genderPreferenceGate"_s},
    };
    return names;
}

// Keeps the order of intakeQuestionTable, so phase 1 gives dob then gender and phase 2 the five
// from ethnicity to denomination.
QList<IntakeQuestion> questionsOfPhase(int phase)
{
    QList<IntakeQuestion> out;
    for (const auto &q : intakeQuestionTable()) {
        if (q.phase == phase)
            out.append(q);
    }
    return out;
}

// Row order is display order. The entry text is itself stored as the answer and compared exactly
// by the select page, so rewording an entry leaves older answers without a checked row.
const QList<QPair<QString, QStringList>> &culturalTable()
{
    static const QList<QPair<QString, QStringList>> table{
        {u"Asian"_s,
         {u"Chinese"_s, u"Japanese"_s, u"Korean"_s, u"Filipino"_s, u"Vietnamese"_s, u"Indian"_s, u"Pakistani"_s,
          u"Bangladeshi"_s, u"Thai"_s, u"Indonesian"_s, u"Malaysian"_s, u"Taiwanese"_s, u"Sri Lankan"_s, u"Nepali"_s,
          u"Cambodian"_s, u"Burmese"_s, u"Laotian"_s, u"Singaporean"_s, u"Other Asian"_s}},
        {u"Black or African"_s,
         {u"African American"_s, u"Caribbean"_s, u"Jamaican"_s, u"Haitian"_s, u"Nigerian"_s, u"Ethiopian"_s,
          u"Ghanaian"_s, u"Kenyan"_s, u"Somali"_s, u"South African"_s, u"Trinidadian"_s, u"Other Black or African"_s}},
        {u"Hispanic or Latino"_s,
         {u"Mexican"_s, u"Puerto Rican"_s, u"Cuban"_s, u"Dominican"_s, u"Colombian"_s, u"Peruvian"_s, u"Venezuelan"_s,
          u"Argentinian"_s, u"Chilean"_s, u"Brazilian"_s, u"Salvadoran"_s, u"Guatemalan"_s, u"Honduran"_s,
          u"Ecuadorian"_s, u"Other Hispanic or Latino"_s}},
        {u"Middle Eastern"_s,
         {u"Arab"_s, u"Persian"_s, u"Turkish"_s, u"Kurdish"_s, u"Lebanese"_s, u"Egyptian"_s, u"Moroccan"_s,
          u"Israeli"_s, u"Syrian"_s, u"Iraqi"_s, u"Palestinian"_s, u"Jordanian"_s, u"Other Middle Eastern"_s}},
        {u"Pacific Islander"_s,
         {u"Hawaiian"_s, u"Samoan"_s, u"Tongan"_s, u"Fijian"_s, u"M\u0101ori"_s, u"Guamanian"_s, u"Tahitian"_s,
          u"Other Pacific Islander"_s}},
        {u"White or European"_s,
         {u"British"_s, u"Irish"_s, u"German"_s, u"French"_s, u"Italian"_s, u"Spanish"_s, u"Portuguese"_s, u"Greek"_s,
          u"Polish"_s, u"Russian"_s, u"Ukrainian"_s, u"Dutch"_s, u"Scandinavian"_s, u"Jewish"_s, u"Armenian"_s,
          u"Other European"_s}},
        {u"Mixed or Multiracial"_s, {u"Mixed - specify in bio"_s}},
        {u"Other"_s,
         {u"Native American"_s, u"Alaska Native"_s, u"First Nations"_s, u"Indigenous Australian"_s,
          u"Other - specify in bio"_s}},
    };
    return table;
}

// Only case and spaces change: "New believer" becomes "new_believer", while a sign such as & stays
// in. Labels that need more have their own rule in toBackendId.
QString generalBackendId(const QString &label)
{
    return label.toLower().replace(u' ', u'_');
}

} // namespace

QString intakeOriginName(IntakeOrigin origin)
{
    for (const auto &[value, name] : originNames()) {
        if (value == origin)
            return name;
    }
    return {};
}

QString intakeOriginText(IntakeOrigin origin)
{
    return u"IntakeOrigin."_s + intakeOriginName(origin);
}

// The match is exact and case-sensitive, so "authflow" gives nullopt.
std::optional<IntakeOrigin> intakeOriginFromName(const QString &name)
{
    for (const auto &[value, text] : originNames()) {
        if (text == name)
            return value;
    }
    return std::nullopt;
}

// Written as an exclusion, so an origin added to the enum counts as first phase unless it is ruled
// out here.
bool isFirstPhaseOrigin(IntakeOrigin origin)
{
    return origin != IntakeOrigin::genderPreferenceGate;
}

const QList<IntakeQuestion> &intakeQuestionTable()
{
    static const QList<IntakeQuestion> table{
        {u"dob"_s, u"Date of birth"_s, u"Enter your date of birth"_s, u"🎂"_s, 1},
        {u"gender"_s, u"Gender"_s, u"Select your gender"_s, u"👤"_s, 1},
        {u"ethnicity"_s, u"Cultural background"_s, u"Select your cultural or ethnic background"_s, u"🌐"_s, 2},
        {u"faithJourney"_s, u"Faith journey"_s, u"Where are you in your faith journey?"_s, u"✨"_s, 2},
        {u"vibePreference"_s, u"Conversation vibe"_s, u"What kind of conversations do you enjoy?"_s, u"💬"_s, 2},
        {u"lifeStage"_s, u"Life stage"_s, u"What season of life are you in?"_s, u"🗓"_s, 2},
        {u"denomination"_s, u"Denomination"_s, u"What denomination are you?"_s, u"⛪"_s, 2},
    };
    return table;
}

const QList<IntakeQuestion> &kPhase1Questions()
{
    static const QList<IntakeQuestion> phase = questionsOfPhase(1);
    return phase;
}

const QList<IntakeQuestion> &kPhase2Questions()
{
    static const QList<IntakeQuestion> phase = questionsOfPhase(2);
    return phase;
}

// dob and ethnicity are tested first because intakeOptions has nothing for them and they would end
// as FreeText. The five other questions in the table have options and become Radio.
IntakePageKind intakePageFor(const QString &questionId)
{
    if (questionId == u"dob"_s)
        return IntakePageKind::Dob;
    if (questionId == u"ethnicity"_s)
        return IntakePageKind::Select;
    if (!intakeOptions(questionId).isEmpty())
        return IntakePageKind::Radio;
    return IntakePageKind::FreeText;
}

QString intakeExplanation(const QString &questionId)
{
    static const QHash<QString, QString> texts{
        {u"gender"_s, u"Choose the option you're comfortable sharing. You can update this later."_s},
        {u"ethnicity"_s,
         u"Cultural or ethnic background refers to the shared characteristics such as language, traditions, "
         u"customs, and historical experiences that have had the most influence on your upbringing or identity."_s},
        {u"faithJourney"_s, u"This helps us connect you with people at a similar place in their faith."_s},
        {u"vibePreference"_s, u"What kind of conversations energize you?"_s},
        {u"lifeStage"_s, u"We'll pair you with people who understand your season."_s},
        {u"denomination"_s, u"No wrong answer here \u2014 we welcome all backgrounds."_s},
    };
    // dob has no text, and it or an unknown id gives an empty string.
    return texts.value(questionId);
}

// The labels here are the keys toBackendId matches, so a reworded label also has to be changed
// there: "College student" would otherwise fall to the general rule and become another id than
// "college".
QStringList intakeOptions(const QString &questionId)
{
    static const QHash<QString, QStringList> options{
        {u"gender"_s, {u"Male"_s, u"Female"_s}},
        {u"faithJourney"_s, {u"Exploring"_s, u"New believer"_s, u"Growing"_s, u"Lifelong"_s, u"Rediscovering"_s}},
        {u"vibePreference"_s,
         {u"Deep & reflective"_s, u"Fun & lighthearted"_s, u"Encouraging & supportive"_s,
          u"Intellectual & theological"_s}},
        {u"lifeStage"_s,
         {u"College student"_s, u"Young professional"_s, u"Parent"_s, u"Career change"_s, u"Retired"_s}},
        {u"denomination"_s,
         {u"Non-denominational"_s, u"Baptist"_s, u"Catholic"_s, u"Methodist"_s, u"Presbyterian"_s, u"Pentecostal"_s,
          u"Lutheran"_s, u"Anglican / Episcopal"_s, u"Orthodox"_s, u"I don't know"_s}},
    };
    // An id without a row gives an empty list, which intakePageFor reads as no radio page.
    return options.value(questionId);
}

const QStringList &CulturalBackground::categories()
{
    static const QStringList names = [] {
        QStringList out;
        for (const auto &[category, _] : culturalTable())
            out.append(category);
        return out;
    }();
    return names;
}

QStringList CulturalBackground::entries(const QString &category)
{
    for (const auto &[name, list] : culturalTable()) {
        if (name == category)
            return list;
    }
    return {};
}

bool CulturalBackground::isCategory(const QString &text)
{
    return categories().contains(text);
}

// Plain substring search on lower-case text. At the top level "asian" gives the category Asian and
// then the entry Other Asian; inside a category the other categories are not looked at.
QStringList CulturalBackground::search(const QString &query, const QString &category)
{
    const QString q = query.toLower().trimmed();
    const auto matches = [&q](const QString &text) { return q.isEmpty() || text.toLower().contains(q); };
    QStringList rows;
    if (!category.isEmpty()) {
        for (const auto &entry : entries(category)) {
            if (matches(entry))
                rows.append(entry);
        }
        return rows;
    }
    // Without this, a blank query would match everything and list all entries below the
    // categories.
    if (q.isEmpty())
        return categories();
    for (const auto &name : categories()) {
        if (matches(name))
            rows.append(name);
    }
    for (const auto &[_, list] : culturalTable()) {
        for (const auto &entry : list) {
            // rows already holds the matching categories, so the check also keeps out an entry
            // spelled like one of them.
            if (matches(entry) && !rows.contains(entry))
                rows.append(entry);
        }
    }
    return rows;
}

QString MatchingSignalOptions::toBackendId(const QString &questionId, const QString &label)
{
    if (questionId == u"vibePreference"_s) {
        // The general rule would leave the & in, as in "deep_&_reflective", so these four are
        // spelled out.
        static const QHash<QString, QString> fixed{
            {u"Deep & reflective"_s, u"deep_reflective"_s},
            {u"Fun & lighthearted"_s, u"fun_lighthearted"_s},
            {u"Encouraging & supportive"_s, u"encouraging_supportive"_s},
            {u"Intellectual & theological"_s, u"intellectual_theological"_s},
        };
        return fixed.value(label, generalBackendId(label));
    }
    if (questionId == u"lifeStage"_s) {
        static const QHash<QString, QString> fixed{
            {u"College student"_s, u"college"_s},
            {u"Young professional"_s, u"young_professional"_s},
            {u"Career change"_s, u"career_change"_s},
        };
        // "Parent" and "Retired" are not in the table and become "parent" and "retired" through
        // the general rule.
        return fixed.value(label, generalBackendId(label));
    }
    if (questionId == u"denomination"_s) {
        if (label == u"I don't know"_s)
            return u"idk"_s;
        if (label == u"Anglican / Episcopal"_s)
            return u"anglican"_s;
        // Hyphens become underscores here as well: "Non-denominational" gives
        // "non_denominational".
        return label.toLower().replace(u'-', u'_').replace(u' ', u'_');
    }
    return generalBackendId(label);
}

} // namespace tovana
