#pragma once

#include <QLoggingCategory>

// The chat screen and its parts log under one category.
Q_DECLARE_LOGGING_CATEGORY(lcChatHome)
