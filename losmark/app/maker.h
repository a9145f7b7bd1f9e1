#pragma once

#include <QString>

namespace losmark {

// The maker's web host and mail address: every web page of the program lies on that host.
inline constexpr char kMakerHost[] = "www.halvoreth.example";
inline constexpr char kMakerMail[] = "losmark@halvoreth.example";

// The web host: LOSMARK_WEB_HOST ("host" or "host:port") when set, else kMakerHost.
QString MakerWebHost();

// "http://" + the web host + path.
QString MakerAddress(const QString& path = QString());

}  // namespace losmark
