/*
 * Builds the identity client's settings as one compact JSON string, from the inside out: the
 * hosted sign-in block goes into the auth defaults, those into the plugin block, and that into the
 * outer document. The region and web domain come from the environment configuration and the rest
 * is fixed here.
 */
#include "identity_configuration.h"

#include "foundation/env_config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace tovana {

QString identityConfigurationJson()
{
    // Read once and used for both pool ids and both Region fields, so they cannot disagree within
    // one document.
    const auto region = EnvConfig::cognitoRegion();
    const auto appClientId = u"k2bq9rm5xw8ve3ct1hz6ds4pjn"_s;

    // Cognito accepts only redirect URIs registered for the app client, so a change here needs the
    // same change there.
    const QJsonObject oauth{
        {u"WebDomain"_s, EnvConfig::identityWebDomain()},
        {u"AppClientId"_s, appClientId},
        {u"SignInRedirectURI"_s, u"tovana://oauth/"_s},
        {u"SignOutRedirectURI"_s, u"tovana://logout/"_s},
        {u"Scopes"_s,
         QJsonArray{u"phone"_s, u"email"_s, u"openid"_s, u"profile"_s, u"aws.cognito.signin.user.admin"_s}},
    };
    // SRP proves the password without sending it. The empty character list adds no demand beyond
    // the minimum length of 8.
    const QJsonObject authDefault{
        {u"OAuth"_s, oauth},
        {u"authenticationFlowType"_s, u"USER_SRP_AUTH"_s},
        {u"socialProviders"_s, QJsonArray{u"GOOGLE"_s, u"FACEBOOK"_s, u"APPLE"_s}},
        {u"usernameAttributes"_s, QJsonArray{u"EMAIL"_s}},
        {u"signupAttributes"_s, QJsonArray{u"EMAIL"_s}},
        {u"passwordProtectionSettings"_s,
         QJsonObject{{u"passwordPolicyMinLength"_s, 8}, {u"passwordPolicyCharacters"_s, QJsonArray{}}}},
        {u"mfaConfiguration"_s, u"OFF"_s},
        {u"mfaTypes"_s, QJsonArray{u"SMS"_s}},
        {u"verificationMechanisms"_s, QJsonArray{u"EMAIL"_s}},
    };
    // The two pool ids join the region differently: with us-east-1 the identity pool id starts
    // "us-east-1:" and the user pool id "us-east-1_".
    const QJsonObject plugin{
        {u"UserAgent"_s, u"tovana-config/0.1.0"_s},
        {u"Version"_s, u"0.1.0"_s},
        {u"IdentityManager"_s, QJsonObject{{u"Default"_s, QJsonObject{}}}},
        {u"CredentialsProvider"_s,
         QJsonObject{
             {u"CognitoIdentity"_s,
              QJsonObject{{u"Default"_s, QJsonObject{{u"PoolId"_s, region + u":a7c2e9f1-3b5d-4e8a-9c6f-2d4b8e1a7f3c"_s},
                                                     {u"Region"_s, region}}}}}}},
        {u"CognitoUserPool"_s, QJsonObject{{u"Default"_s, QJsonObject{{u"PoolId"_s, region + u"_Tq8LmZ3pK"_s},
                                                                      {u"AppClientId"_s, appClientId},
                                                                      {u"Region"_s, region}}}}},
        {u"Auth"_s, QJsonObject{{u"Default"_s, authDefault}}},
    };
    const QJsonObject document{
        {u"UserAgent"_s, u"tovana-config/2.0"_s},
        {u"Version"_s, u"1.0"_s},
        {u"auth"_s, QJsonObject{{u"plugins"_s, QJsonObject{{u"awsCognitoAuthPlugin"_s, plugin}}}}},
    };
    return QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact));
}

} // namespace tovana
