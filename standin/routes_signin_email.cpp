/*
 * Answers whether an email address is in use, checks referral codes and records referral
 * downloads. The lookup needs no token and is limited by caller key instead; the two referral
 * routes require an authorized caller and refuse any other user id. Lookups and referrals both
 * scan the people of the users area, and without that area they find nobody.
 */
#include "routes_signin_email.h"

#include "routes_users.h"

#include "platform/clock.h"

#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace tovana::standin {

SigninEmailArea::SigninEmailArea(StandinBackend &backend)
    : _backend(backend)
{
    registerRoutes();
}

void SigninEmailArea::registerRoutes()
{
    auto &http = _backend.http();

    // Asked before anybody is signed in, so without a token: it tells only
    // whether an account uses the address and whether it is confirmed, never
    // whose account it is.
    http.route("POST", u"/checkUserExists"_s, [this](const Request &r) {
        // Spent before the body is read, so malformed lookups count against the limit too.
        if (!_recentLookups.take(_backend.callerKey(r), Clock::instance().nowMs()))
            return Response::error(429, u"Too many requests. Please try again later."_s);
        const auto body = r.jsonBody();
        // The address is lowered before the search in unconfirmedEmails, so entries there have to
        // be in lower case to be found.
        const auto email = body.value(u"email"_s).toString().trimmed().toLower();
        if (email.isEmpty())
            return Response::error(400, u"email is required"_s);
        // Checked before the people, so an address listed here needs verification even if a person
        // also has it.
        if (unconfirmedEmails.contains(email))
            return Response::json(QJsonObject{{u"exists"_s, true}, {u"needsVerification"_s, true}});
        if (const auto *users = _backend.area<UsersArea>()) {
            for (const auto &person : users->people) {
                if (person.email.compare(email, Qt::CaseInsensitive) == 0) {
                    return Response::json(QJsonObject{{u"exists"_s, true}, {u"needsVerification"_s, false}});
                }
            }
        }
        return Response::json(QJsonObject{{u"exists"_s, false}, {u"needsVerification"_s, false}});
    });

    http.route("POST", u"/referral/validate"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto body = r.jsonBody();
        const auto code = body.value(u"referral_code"_s).toString().trimmed();
        const auto newUserId = body.value(u"new_user_id"_s).toString();
        if (code.isEmpty() || newUserId.isEmpty())
            return Response::error(400, u"referral_code and new_user_id are required"_s);
        // A referral is recorded for the caller only.
        if (newUserId != who->userId)
            return Response::error(403, u"Forbidden"_s);
        Referral referral;
        referral.code = code;
        referral.newUserId = newUserId;
        if (const auto *users = _backend.area<UsersArea>()) {
            for (const auto &person : users->people) {
                // People without a join code are passed over, and so is the new user, which means
                // that one's own code counts as unknown. Case is ignored: "abc1" finds "ABC1". The
                // first match ends the search.
                if (!person.joinCode.isEmpty() && person.joinCode.compare(code, Qt::CaseInsensitive) == 0
                    && person.userId != newUserId) {
                    referral.referrerId = person.userId;
                    referral.valid = true;
                    break;
                }
            }
        }
        // Unknown codes are recorded as well, with `valid` left unset by the search; the answer
        // then carries a message in place of referrer_id.
        referrals.append(referral);
        QJsonObject answer{{u"valid"_s, referral.valid}};
        if (referral.valid)
            answer.insert(u"referrer_id"_s, referral.referrerId);
        else
            answer.insert(u"message"_s, u"Unknown referral code"_s);
        return Response::json(answer);
    });

    http.route("POST", u"/referral/track-download/{userId}"_s, [this](const Request &r) {
        Response rejection;
        const auto who = _backend.authorize(r, &rejection);
        if (!who)
            return rejection;
        const auto userId = r.params.value(u"userId"_s);
        if (userId != who->userId)
            return Response::error(403, u"Forbidden"_s);
        // Each accepted call adds an entry, so repeated calls by one user appear repeatedly.
        trackedDownloads.append(userId);
        return Response::json(QJsonObject{{u"success"_s, true}});
    });
}

} // namespace tovana::standin
