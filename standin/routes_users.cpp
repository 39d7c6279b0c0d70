#include "routes_users.h"

#include "foundation/field_limits.h"
#include "platform/clock.h"
#include "routes_video_matchmaking.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

#include <array>

using namespace Qt::StringLiterals;

namespace tovana::standin {

namespace {

// Lets an answer keep its key when a person has no such value: the client sees null instead of an
// empty string.
QJsonValue textOrNull(const QString &value)
{
    return value.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(value);
}

// Makes differently written numbers comparable: "+1 (555) 555-0101" and "+15555550101" both become
// "15555550101". No country code is added, so "555-555-0101" stays a different number.
QString digitsOf(const QString &phone)
{
    QString out;
    for (const auto c : phone) {
        if (c.isDigit())
            out.append(c);
    }
    return out;
}

// Capitals fail the pattern, so callers trim and lower-case the text first. "ada" is too short at
// 3 characters, while "ada_l" passes.
bool validHandle(const QString &handle)
{
    // The editor's own rule: letters, digits, full stops and underscores, 4 to 30.
    static const QRegularExpression pattern(u"^[a-z0-9._]{4,30}$"_s);
    return pattern.match(handle).hasMatch();
}

Response nameTooLong()
{
    return Response::error(400, u"A name has at most %1 characters"_s.arg(FieldLimits::kNameChars));
}

// Shared by the check and the set call, so both explain a malformed username in the same words.
const QString kHandleFormatError = u"Usernames use 4 to 30 letters, digits, full stops or underscores"_s;

} // namespace

// Fills people before any route exists, so the first request already finds the seeded accounts.
// The pictures are stored as bare paths here and get their origin later, through
// serveSeededAvatarsFrom.
UsersArea::UsersArea(StandinBackend &backend)
    : _backend(backend)
{
    // The seeded accounts that sign in are people like the others.
    const auto seeded = [this](const DemoAccount &account, const QString &joinCode, const QString &avatarUrl) {
        Person person;
        person.userId = account.userId;
        person.firstName = account.firstName;
        person.lastName = account.lastName;
        person.email = account.email;
        person.phoneNumber = account.phoneNumber;
        person.handle = account.handle;
        person.joinCode = joinCode;
        person.avatarUrl = avatarUrl;
        // The pointer leads into the hash and may dangle after the next insertion, so a caller has
        // to use it at once, as the demo account's line does.
        return &people.insert(person.userId, person).value();
    };
    // A profile photo lets the demo account through the connect screen's photo gate.
    seeded(backend.demo(), u"DEMO42"_s, seededAvatar(u"demo"_s))->sessionsCompleted = kSessionsForBio;
    seeded(backend.second(), u"JAMIE7"_s, seededAvatar(u"jamie"_s));
    // The suspended account signs in too; everything but its own reads
    // refuses it.
    seeded(backend.suspended(), u"STONE3"_s, QString());

    Person ada;
    ada.userId = u"2b1e4c55-7a0d-4f3e-8c61-1d2a3b4c5d6e"_s;
    ada.firstName = u"Ada"_s;
    ada.lastName = u"Lovelace"_s;
    ada.email = u"ada@tovana.local"_s;
    ada.phoneNumber = u"+15555550101"_s;
    ada.handle = u"ada_l"_s;
    ada.avatarUrl = seededAvatar(u"ada"_s);
    people.insert(ada.userId, ada);

    Person grace;
    grace.userId = u"9c8d7e6f-5a4b-4c3d-9e2f-1a0b9c8d7e6f"_s;
    grace.firstName = u"Grace"_s;
    grace.lastName = u"Hopper"_s;
    grace.email = u"grace@tovana.local"_s;
    grace.phoneNumber = u"+15555550102"_s;
    grace.handle = u"grace"_s;
    people.insert(grace.userId, grace);

    // People the friends screen finds by handle or through the sample vCard
    // (standin/sample-contacts.vcf), and one who sends a request and is blocked.
    const auto person = [this](const QString &id, const QString &first, const QString &last, const QString &phone,
                               const QString &handle) {
        Person p;
        p.userId = id;
        p.firstName = first;
        p.lastName = last;
        p.email = handle + u"@tovana.local"_s;
        p.phoneNumber = phone;
        p.handle = handle;
        people.insert(p.userId, p);
    };
    person(u"4f6a8c2e-1b3d-4e5f-8a9b-0c1d2e3f4a5b"_s, u"Lin"_s, u"Park"_s, u"+15555550107"_s, u"lin.park"_s);
    person(u"7d9e1f3a-5b7c-4d8e-9f0a-1b2c3d4e5f6a"_s, u"Priya"_s, u"Shah"_s, u"+15555550108"_s, u"priya_s"_s);
    person(u"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4e"_s, u"Rex"_s, u"Blocker"_s, u"+15555550109"_s, u"rex_b"_s);

    // The scripted partner of matched calls is a person like any other, so
    // reporting or blocking them in a call finds them.
    Person sam;
    // Only the id and first name are set, which is enough for find() and so for blocking. The id
    // must be the one the matchmaking area hands out, or a block during a call would answer 404.
    sam.userId = VideoMatchmakingArea::kScriptedPartnerId;
    sam.firstName = VideoMatchmakingArea::kScriptedPartnerName;
    people.insert(sam.userId, sam);

    registerRoutes();
}

// Gives a path without scheme or host, since the origin is added separately: "ada" becomes
// kSeededAvatarPath followed by "ada.svg".
QString UsersArea::seededAvatar(const QString &name)
{
    return QLatin1StringView(kSeededAvatarPath) + name + u".svg"_s;
}

// Turns the seeded paths into full addresses. Once an origin stands in front, the address no
// longer starts with the path, so a repeated call does not prefix it twice. Pictures from
// elsewhere and empty addresses are left alone.
void UsersArea::serveSeededAvatarsFrom(const QString &origin)
{
    for (auto &person : people) {
        if (person.avatarUrl.startsWith(QLatin1StringView(kSeededAvatarPath)))
            person.avatarUrl = origin + person.avatarUrl;
    }
}

// Decides whether a profile may point at this picture address. An empty one passes, so that a
// person can remove their picture. A relative path has no scheme and fails, and so does an address
// with a user name or password in it.
bool UsersArea::isOwnPicture(const QString &address) const
{
    if (address.isEmpty())
        return true;
    // Scheme, host and port: another port of this host is another server.
    const QUrl url(address, QUrl::StrictMode);
    // port() is -1 when an address names no port, so a port written out on one side and left out
    // on the other counts as a difference, even if it is the scheme's default.
    const QUrl origin(_backend.origin());
    return url.isValid() && url.userInfo().isEmpty() && url.scheme().compare(origin.scheme(), Qt::CaseInsensitive) == 0
           && url.host().compare(origin.host(), Qt::CaseInsensitive) == 0 && url.port() == origin.port();
}

// Returns null for an unknown id. The pointer leads into people and holds only until the table is
// next inserted into or removed from, so it must not be kept between requests.
UsersArea::Person *UsersArea::find(const QString &userId)
{
    auto it = people.find(userId);
    return it == people.end() ? nullptr : &it.value();
}

// Goes through all people, as the table is keyed by user id. Those without a handle are skipped,
// so an empty search text cannot match them.
const UsersArea::Person *UsersArea::findByHandle(const QString &handle) const
{
    for (const auto &p : people) {
        if (!p.handle.isEmpty() && p.handle.compare(handle, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

// The common record for reading and updating a user. It leaves out the timezone, the onboarding
// state and the summary; /getUserInfo adds the bio on its own.
QJsonObject UsersArea::toJson(const Person &p)
{
    return QJsonObject{
        {u"user_id"_s, p.userId},
        {u"first_name"_s, textOrNull(p.firstName)},
        {u"last_name"_s, textOrNull(p.lastName)},
        {u"email"_s, textOrNull(p.email)},
        {u"phone_number"_s, textOrNull(p.phoneNumber)},
        {u"handle"_s, textOrNull(p.handle)},
        {u"handle_updated_at"_s, textOrNull(p.handleUpdatedAt)},
        {u"avatar_url"_s, textOrNull(p.avatarUrl)},
    };
}

// The stricter of the two identity checks used here: it goes through authorizeOwn, while the two
// reads that also serve a suspended account call authenticateOwn directly. When it returns
// nothing, the handler must return the filled rejection.
std::optional<StandinBackend::Caller> UsersArea::caller(const Request &request, Response *rejection) const
{
    return _backend.authorizeOwn(request, rejection);
}

// Called once, at the end of the constructor. The handlers capture this, so the area has to stay
// at its address for as long as the server can call them.
void UsersArea::registerRoutes()
{
    auto &http = _backend.http();

    // The seeded people's pictures: their initial on a coloured disc,
    // drawn for whoever asks, as a photo host would serve them.
    http.route("GET", QLatin1StringView(kSeededAvatarPath) + u"{file}"_s, [](const Request &r) {
        // Only lower-case ASCII letters before ".svg" are accepted, so the initial put into the
        // drawing never needs XML escaping. A name need not belong to a seeded person to get a
        // picture.
        static const QRegularExpression name(u"^([a-z]+)\\.svg$"_s);
        const auto match = name.match(r.params.value(u"file"_s));
        if (!match.hasMatch())
            return Response::error(404, u"No such picture"_s);
        const auto who = match.captured(1);
        static constexpr std::array kDiscs{"#5B4BDB", "#0F7B6C", "#B4462E", "#1F6FB2", "#7A3E9D"};
        // The hash is taken without a random seed, so a name keeps its colour from one request to
        // the next. The remainder by 5 gives an index from 0 to 4.
        const auto *disc = kDiscs[qHash(who) % kDiscs.size()];
        const auto svg = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256">)"
                                        R"(<circle cx="128" cy="128" r="128" fill="%1"/>)"
                                        R"(<text x="128" y="128" dy="0.35em" text-anchor="middle" )"
                                        R"(font-family="DejaVu Sans" font-size="120" fill="#FFFFFF">%2</text></svg>)")
                             .arg(QLatin1StringView(disc), who.left(1).toUpper());
        return Response::text(svg.toUtf8(), 200, "image/svg+xml");
    });

    // The two reads of one's own record answer a suspended account too: the
    // sign-in road learns the id and the name before the ban check runs.
    http.route("GET", u"/getUserInfo"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authenticateOwn(r, &rejection);
        if (!who)
            return rejection;
        const auto id = r.query.queryItemValue(u"user_id"_s, QUrl::FullyDecoded);
        if (id.isEmpty())
            return Response::error(400, u"user_id is required"_s);
        const auto *p = find(id);
        if (!p)
            return Response::error(404, u"User not found"_s);
        auto record = toJson(*p);
        // Unlike the other fields, a bio that was never set is left out of the answer instead of
        // being null.
        if (p->summary.contains(u"bio"_s))
            record.insert(u"bio"_s, p->summary.value(u"bio"_s));
        return Response::json(record);
    });

    http.route("GET", u"/getUserId"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authenticateOwn(r, &rejection);
        if (!who)
            return rejection;
        return Response::json(QJsonObject{{u"user_id"_s, who->userId}});
    });

    // Serves both create routes and may be repeated: an existing person gets the new names and
    // keeps their e-mail, phone number and join code. The body must carry a user_id string, but
    // the record written is the caller's own.
    const auto createUser = [this](const Request &r, bool withTimezone) {
        Response rejection;
        const auto who = caller(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        const auto first = body.value(u"first_name"_s).toString();
        const auto last = body.value(u"last_name"_s).toString();
        if (!body.value(u"user_id"_s).isString() || first.isEmpty())
            return Response::error(400, u"user_id and first_name are required"_s);
        if (first.size() > FieldLimits::kNameChars || last.size() > FieldLimits::kNameChars)
            return nameTooLong();
        auto *p = find(who->userId);
        if (!p) {
            Person fresh;
            fresh.userId = who->userId;
            fresh.email = who->claims.value(u"email"_s).toString();
            // The join code is the start of the id in capitals: "2b1e4c55-..." gives "2B1E4C". The
            // e-mail comes from the caller's claims, not from the body.
            fresh.joinCode = who->userId.left(6).toUpper();
            // The pointer stays usable for the rest of the handler because nothing more is
            // inserted into people.
            p = &people.insert(fresh.userId, fresh).value();
        }
        p->firstName = first;
        p->lastName = last;
        // The plain route leaves a stored timezone untouched. The other overwrites it, and a body
        // without a timezone then empties it.
        if (withTimezone)
            p->timezone = body.value(u"timezone"_s).toString();
        lastUpdateBody = body;
        return Response::json(QJsonObject{
            {u"message"_s, u"User created successfully"_s},
            {u"user_id"_s, p->userId},
            {u"first_name"_s, p->firstName},
            {u"last_name"_s, p->lastName},
            {u"phone_number"_s, textOrNull(p->phoneNumber)},
            {u"join_code"_s, p->joinCode},
        });
    };
    http.route("PATCH", u"/createUser"_s, [createUser](const Request &r) { return createUser(r, false); });
    http.route("PATCH", u"/createUserWithTimezone"_s, [createUser](const Request &r) { return createUser(r, true); });

    // Makes a partial update. All checks come before the first assignment, so a refused request
    // changes nothing about the person. It creates nobody: a caller without a record gets 404.
    const auto updateUser = [this](const Request &r) {
        Response rejection;
        const auto who = caller(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        // Kept before the checks, so the body of an authorized but refused update can be read as
        // well.
        lastUpdateBody = body;
        auto *p = find(who->userId);
        if (!p)
            return Response::error(404, u"User not found"_s);
        // A missing or non-string name reads as empty here and passes; the assignments further
        // down then skip it, so the stored name stays.
        for (const auto &key : {u"first_name"_s, u"last_name"_s}) {
            if (body.value(key).toString().size() > FieldLimits::kNameChars)
                return nameTooLong();
        }
        // The bio is shown to whoever opens the person's profile.
        if (body.value(u"bio"_s).toString().size() > FieldLimits::kBioChars)
            return Response::error(400, u"bio is longer than %1 characters"_s.arg(FieldLimits::kBioChars));
        if (const auto avatar = body.value(u"avatar_url"_s); avatar.isString() && !isOwnPicture(avatar.toString()))
            return Response::error(400, u"avatar_url must be a picture of this service"_s);
        // An address another account holds stays theirs.
        if (const auto email = body.value(u"email"_s).toString().trimmed(); !email.isEmpty()) {
            for (const auto &other : std::as_const(people)) {
                if (other.userId != p->userId && other.email.compare(email, Qt::CaseInsensitive) == 0)
                    return Response::error(409, u"This e-mail address belongs to another account"_s);
            }
        }
        // Separates "not sent" from "emptied": a missing key or a null keeps the stored value,
        // while an empty string clears it.
        const auto text = [&body](const QString &key, QString &field) {
            if (body.value(key).isString())
                field = body.value(key).toString();
        };
        text(u"first_name"_s, p->firstName);
        text(u"last_name"_s, p->lastName);
        text(u"email"_s, p->email);
        text(u"phone_number"_s, p->phoneNumber);
        text(u"avatar_url"_s, p->avatarUrl);
        text(u"timezone"_s, p->timezone);
        text(u"onboarding_completed_at"_s, p->onboardingCompletedAt);
        if (body.value(u"onboarding_completed"_s).isBool())
            p->onboardingCompleted = body.value(u"onboarding_completed"_s).toBool();
        // Only these keys reach the summary; other keys in the body are ignored, not refused. The
        // same rule holds as for the fields above: no string, no change.
        for (const auto &key :
             {u"gender"_s, u"ethnicity"_s, u"spiritual_affiliation"_s, u"past_therapy_experience"_s, u"bio"_s}) {
            if (body.value(key).isString())
                p->summary.insert(key, body.value(key).toString());
        }
        return Response::json(QJsonObject{{u"message"_s, u"User updated successfully"_s}, {u"user"_s, toJson(*p)}});
    };
    http.route("PUT", u"/updateUserInfo"_s, updateUser);
    http.route("PATCH", u"/updateUserInfo"_s, updateUser);

    // Tells whether a username could be taken, without reserving it, so /handle/set checks again.
    // A malformed one is an ordinary "not available" answer with a reason here, where the set call
    // answers 400.
    http.route("GET", u"/handle/check"_s, [this](const Request &r) {
        Response rejection;
        const auto who = caller(r, &rejection);
        if (!who)
            return rejection;
        const auto handle = r.query.queryItemValue(u"handle"_s, QUrl::FullyDecoded).trimmed().toLower();
        if (!validHandle(handle))
            return Response::json(QJsonObject{{u"available"_s, false}, {u"reason"_s, kHandleFormatError}});
        const auto *owner = findByHandle(handle);
        // The caller's present username counts as available to them.
        if (owner && owner->userId != who->userId)
            return Response::json(
                QJsonObject{{u"available"_s, false}, {u"reason"_s, u"This username is already taken"_s}});
        return Response::json(QJsonObject{{u"available"_s, true}});
    });

    // Checks in order: known person, format, ownership, waiting time. A taken username therefore
    // answers 409 even while the caller is still waiting, and only a request that passes them all
    // restarts the wait.
    http.route("PATCH", u"/handle/set"_s, [this](const Request &r) {
        Response rejection;
        const auto who = caller(r, &rejection);
        if (!who)
            return rejection;
        auto *me = find(who->userId);
        if (!me)
            return Response::error(404, u"User not found"_s);
        // Usernames are stored trimmed and in lower case, which the prefix search relies on: "
        // Ada_L " becomes "ada_l".
        const auto handle = r.jsonBody().value(u"handle"_s).toString().trimmed().toLower();
        if (!validHandle(handle))
            return Response::json(QJsonObject{{u"error"_s, kHandleFormatError}}, 400);
        const auto *owner = findByHandle(handle);
        if (owner && owner->userId != me->userId)
            return Response::json(QJsonObject{{u"error"_s, u"Handle already taken"_s}}, 409);
        const auto now = Clock::instance().now().toUTC();
        // Someone who has never set a username through this call need not wait, and a stored time
        // that cannot be parsed does not block either. Otherwise the wait ends exactly
        // kHandleCooldownDays after the last change: at that very moment now is no longer smaller,
        // so the change goes through.
        if (!me->handleUpdatedAt.isEmpty()) {
            const auto last = QDateTime::fromString(me->handleUpdatedAt, Qt::ISODateWithMs);
            const auto cooldownEnd = last.addDays(kHandleCooldownDays);
            if (last.isValid() && now < cooldownEnd) {
                return Response::json(QJsonObject{{u"error"_s, u"You can change your username once every %1 days"_s.arg(
                                                                   kHandleCooldownDays)},
                                                  {u"cooldown_end"_s, cooldownEnd.toString(Qt::ISODateWithMs)}},
                                      429);
            }
        }
        me->handle = handle;
        // Written in the format that the waiting-time check parses, in UTC with milliseconds; the
        // two must be changed together.
        me->handleUpdatedAt = now.toString(Qt::ISODateWithMs);
        return Response::json(QJsonObject{{u"handle"_s, handle}, {u"handle_updated_at"_s, me->handleUpdatedAt}});
    });

    http.route("POST", u"/user/generateBio"_s, [this](const Request &r) {
        Response rejection;
        const auto who = caller(r, &rejection);
        if (!who)
            return rejection;
        const auto *me = find(who->userId);
        if (!me)
            return Response::error(404, u"User not found"_s);
        // Reaching kSessionsForBio is enough, and the demo account is seeded with exactly that
        // number. Below it, the answer carries both counts, so the client can show how far the
        // person has come.
        if (me->sessionsCompleted < kSessionsForBio) {
            return Response::json(QJsonObject{{u"error"_s, u"not_enough_data"_s},
                                              {u"sessions_completed"_s, me->sessionsCompleted},
                                              {u"sessions_required"_s, kSessionsForBio}});
        }
        const auto name = me->firstName.isEmpty() ? u"I"_s : me->firstName;
        return Response::json(QJsonObject{{u"options"_s, QJsonArray{
                                                             name + u" loves deep conversations and quiet mornings."_s,
                                                             u"Curious, kind and always up for a good story."_s,
                                                             u"Looking for real connection and honest talk."_s,
                                                         }}});
    });

    // Matches from the start of the username only: "gr" finds "grace", "race" does not. The caller
    // and people without a username are left out, and finding nobody gives an empty list, not an
    // error.
    http.route("GET", u"/handle/search"_s, [this](const Request &r) {
        Response rejection;
        const auto who = caller(r, &rejection);
        if (!who)
            return rejection;
        const auto q = r.query.queryItemValue(u"q"_s, QUrl::FullyDecoded).trimmed().toLower();
        if (q.isEmpty())
            return Response::error(400, u"Search text is required"_s);
        QJsonArray results;
        for (const auto &p : std::as_const(people)) {
            if (p.userId == who->userId || p.handle.isEmpty() || !p.handle.startsWith(q))
                continue;
            results.append(QJsonObject{{u"user_id"_s, p.userId},
                                       {u"handle"_s, p.handle},
                                       {u"first_name"_s, textOrNull(p.firstName)},
                                       {u"last_name"_s, textOrNull(p.lastName)},
                                       {u"avatar_url"_s, textOrNull(p.avatarUrl)},
                                       {u"profile_picture"_s, textOrNull(p.avatarUrl)}});
        }
        return Response::json(QJsonObject{{u"query"_s, q}, {u"results"_s, results}});
    });

    // Finds the people behind a list of phone numbers by comparing digits alone. Numbers that
    // match nobody are left out of the answer, and an empty list gives empty matches.
    http.route("POST", u"/contacts/lookup"_s, [this](const Request &r) {
        Response rejection;
        const auto who = caller(r, &rejection);
        if (!who)
            return rejection;
        const auto numbers = r.jsonBody().value(u"phone_numbers"_s);
        if (!numbers.isArray())
            return Response::error(400, u"phone_numbers must be a list"_s);
        QJsonArray matches;
        for (const auto &n : numbers.toArray()) {
            // An entry that is no string, or has no digits, yields an empty text and is skipped;
            // otherwise it would equal every person without a phone number.
            const auto wanted = digitsOf(n.toString());
            if (wanted.isEmpty())
                continue;
            for (const auto &p : std::as_const(people)) {
                if (p.userId != who->userId && digitsOf(p.phoneNumber) == wanted) {
                    // The number goes back exactly as it was sent, so the client can tie the match
                    // to its own contact. A number sent twice, or shared by two people, gives
                    // several matches.
                    matches.append(QJsonObject{{u"phone_number"_s, n.toString()},
                                               {u"user_id"_s, p.userId},
                                               {u"handle"_s, textOrNull(p.handle)},
                                               {u"first_name"_s, textOrNull(p.firstName)},
                                               {u"last_name"_s, textOrNull(p.lastName)},
                                               {u"avatar_url"_s, textOrNull(p.avatarUrl)},
                                               {u"profile_picture"_s, textOrNull(p.avatarUrl)}});
                }
            }
        }
        return Response::json(QJsonObject{{u"matches"_s, matches}});
    });

    // Blocks or unblocks one person for the caller alone; the target's own list does not change.
    // Callers cannot name themselves, and the target must exist, even for an unblock.
    http.route("POST", u"/blockUser"_s, [this](const Request &r) {
        Response rejection;
        const auto who = caller(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        const auto target = body.value(u"target_user_id"_s).toString();
        if (target.isEmpty() || target == who->userId)
            return Response::error(400, u"A valid target_user_id is required"_s);
        if (!find(target))
            return Response::error(404, u"User not found"_s);
        // A body without a boolean "block" means block. Repeating either request leaves the same
        // state, as each caller's entry holds a target at most once.
        const bool block = body.value(u"block"_s).toBool(true);
        if (block)
            blocked[who->userId].insert(target);
        else
            blocked[who->userId].remove(target);
        return Response::json(QJsonObject{{u"message"_s, block ? u"User blocked"_s : u"User unblocked"_s},
                                          {u"target_user_id"_s, target},
                                          {u"blocked"_s, block}});
    });

    http.route("GET", u"/getBlockedUserIDs"_s, [this](const Request &r) {
        Response rejection;
        const auto who = caller(r, &rejection);
        if (!who)
            return rejection;
        QJsonArray ids;
        // value() gives an empty set for a caller who has blocked nobody and adds no entry for
        // them. The ids come in no particular order.
        for (const auto &id : blocked.value(who->userId))
            ids.append(id);
        return Response::json(QJsonObject{{u"blocked_user_ids"_s, ids}});
    });
}

} // namespace tovana::standin
