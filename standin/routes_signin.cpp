/*
 * Carries a new session through phone verification, handle generation and invite completion.
 * Sending a code stores it in `pendingCodes` under the caller's id; verifying it moves the number
 * to `verifiedPhones`, which the status route reads and which blocks the number for other
 * accounts. Handles and phone numbers are also written to the users area's record when that area
 * and the person exist. The handlers take the acting user from the authenticated request, and ids
 * in a path or body are only compared with it.
 */
#include "routes_signin.h"

#include "routes_users.h"

#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace tovana::standin {

SigninArea::SigninArea(StandinBackend &backend)
    : _backend(backend)
{
    // These accounts hold their numbers from the start, so another account that asks for a code to
    // one of them gets 409.
    verifiedPhones.insert(backend.demo().userId, backend.demo().phoneNumber);
    verifiedPhones.insert(backend.second().userId, backend.second().phoneNumber);
    verifiedPhones.insert(backend.suspended().userId, backend.suspended().phoneNumber);
    registerRoutes();
}

QString SigninArea::lastCodeFor(const QString &phoneNumber) const
{
    // Codes are kept per user, so finding one by number takes a scan. An expired code is still
    // returned; a used one is gone, because verify-code removes it.
    for (auto it = pendingCodes.cbegin(); it != pendingCodes.cend(); ++it) {
        if (it->phoneNumber == phoneNumber)
            return it->code;
    }
    return {};
}

// Marks the codes instead of removing them, so that verify-code can answer 410 rather than the 400
// for a code never requested. Codes sent later are not affected.
void SigninArea::expireCodes()
{
    for (auto &pending : pendingCodes)
        pending.expired = true;
}

void SigninArea::registerRoutes()
{
    auto &http = _backend.http();

    // Answered for a suspended account too: the sign-in gate asks it before
    // the home container can learn of the suspension.
    http.route("GET", u"/user/{id}/phone-verification-status"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authenticateOwn(r, &rejection);
        if (!who)
            return rejection;
        const auto id = r.params.value(u"id"_s);
        if (id != who->userId)
            return Response::error(403, u"Forbidden"_s);
        return Response::json(QJsonObject{{u"phone_verified"_s, verifiedPhones.contains(id)}, {u"user_id"_s, id}});
    });

    http.route("POST", u"/phone/send-verification-code"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorizeOwn(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        const auto number = body.value(u"phone_number"_s).toString();
        // A plus, a digit other than 0, then 6 to 14 more: 7 to 15 digits in total. Spaces and
        // dashes are refused, which lets numbers be compared as plain text below.
        static const QRegularExpression e164(u"^\\+[1-9][0-9]{6,14}$"_s);
        if (!e164.match(number).hasMatch())
            return Response::json(QJsonObject{{u"error"_s, u"Invalid phone number format"_s}}, 400);
        for (auto it = verifiedPhones.cbegin(); it != verifiedPhones.cend(); ++it) {
            // The caller's own entry is left out, so a person can verify their present number
            // again.
            if (it.value() == number && it.key() != who->userId) {
                return Response::json(QJsonObject{{u"error"_s, u"Phone number already registered"_s},
                                                  {u"error_code"_s, u"PHONE_ALREADY_EXISTS"_s}},
                                      409);
            }
        }
        // Comes before the counter, so these numbers use up no sends and leave no pending code.
        if (autoVerifiedNumbers.contains(number)) {
            verifiedPhones.insert(who->userId, number);
            return Response::json(QJsonObject{{u"success"_s, true}, {u"auto_verified"_s, true}});
        }
        // A number seen for the first time starts at 0 and is counted before the comparison: with
        // a limit of 5, sends 1 to 5 pass and the sixth gets 429. Refused sends count too, and
        // users asking for the same number share the count.
        if (++sendCounts[number] > maxSendsPerNumber)
            return Response::json(QJsonObject{{u"error"_s, u"Too many requests"_s}}, 429);
        // Padded to six digits, so 42 becomes "000042"; verify-code compares text, and the leading
        // zeros matter.
        const auto code = u"%1"_s.arg(QRandomGenerator::global()->bounded(1000000), 6, 10, QChar(u'0'));
        // Replaces the caller's earlier entry, so only the newest code works, and only for the
        // number it was sent to.
        pendingCodes.insert(who->userId, PendingCode{who->userId, number, code, false});
        std::printf("[standin] Verification code for %s: %s\n", qPrintable(number), qPrintable(code));
        // Output to a pipe is usually buffered; flushing lets a reader see the code at once.
        std::fflush(stdout);
        return Response::json(QJsonObject{{u"success"_s, true}, {u"message"_s, u"Verification code sent"_s}});
    });

    http.route("POST", u"/phone/verify-code"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorizeOwn(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        const auto number = body.value(u"phone_number"_s).toString();
        const auto code = body.value(u"code"_s).toString();
        const auto pending = pendingCodes.constFind(who->userId);
        if (pending == pendingCodes.cend() || pending->phoneNumber != number)
            return Response::json(QJsonObject{{u"error"_s, u"No verification code was requested for this number"_s}},
                                  400);
        // Checked before the code itself, so even the right code gets 410 once expired.
        if (pending->expired)
            return Response::json(QJsonObject{{u"error"_s, u"Code expired"_s}}, 410);
        // A wrong code leaves the entry in place, so the caller can try again without a new send.
        if (pending->code != code)
            return Response::json(QJsonObject{{u"error"_s, u"Invalid verification code"_s}}, 400);
        // Makes the code single-use. `pending` points into this hash and must not be used after
        // this line.
        pendingCodes.remove(who->userId);
        verifiedPhones.insert(who->userId, number);
        if (auto *users = _backend.area<UsersArea>()) {
            if (auto *person = users->find(who->userId))
                person->phoneNumber = number;
        }
        return Response::json(QJsonObject{{u"success"_s, true}, {u"phone_verified"_s, true}});
    });

    http.route("POST", u"/handle/auto-generate"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        // Recorded before the names are checked, so requests refused below are kept too.
        generateRequests.append(body);
        QString base = (body.value(u"first_name"_s).toString() + body.value(u"last_name"_s).toString()).toLower();
        // Only ASCII letters and digits survive: "Zoë" and "O'Neil" give "zooneil". Names with
        // none of these leave nothing and get 400.
        base.remove(QRegularExpression(u"[^a-z0-9]"_s));
        if (base.isEmpty())
            return Response::json(QJsonObject{{u"error"_s, u"A first or last name is required"_s}}, 400);
        auto *users = _backend.area<UsersArea>();
        QString handle = base;
        // Tries base, base1, base2 and so on until no person has the handle. Without a users area
        // the loop ends at once and the base is the answer.
        for (int n = 1; users && users->findByHandle(handle); ++n)
            handle = base + QString::number(n);
        if (users) {
            if (auto *person = users->find(who->userId))
                person->handle = handle;
        }
        return Response::json(QJsonObject{{u"handle"_s, handle}, {u"success"_s, true}});
    });

    http.route("POST", u"/invite/complete"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        // The new user is the caller; a body naming another account is refused.
        const auto named = body.value(u"new_user_id"_s).toString();
        // The field is optional: when absent or empty, the caller is taken as the new user.
        if (!named.isEmpty() && named != who->userId)
            return Response::json(QJsonObject{{u"error"_s, u"Forbidden"_s}}, 403);
        const auto code = body.value(u"code"_s).toString();
        if (code.isEmpty())
            return Response::json(QJsonObject{{u"error"_s, u"code is required"_s}}, 400);
        const auto inviter = inviteCodes.constFind(code);
        if (inviter == inviteCodes.cend())
            return Response::json(QJsonObject{{u"message"_s, u"Invite code not found"_s}}, 404);
        if (*inviter == who->userId)
            return Response::json(QJsonObject{{u"error"_s, u"You cannot use your own invite code"_s}}, 400);
        // Compares the user, not the code, so an account completes one invite at most, while one
        // code can serve many accounts. A repeat is answered with success false and adds no entry.
        for (const auto &done : completions) {
            if (done.newUserId == who->userId)
                return Response::json(QJsonObject{{u"success"_s, false}, {u"message"_s, u"Already completed"_s}});
        }
        completions.append(InviteCompletion{code, who->userId});
        return Response::json(QJsonObject{{u"success"_s, true}, {u"message"_s, u"Invite completed"_s}});
    });
}

} // namespace tovana::standin
