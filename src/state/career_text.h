#pragma once
// How the player reads a career and a day, wherever the program names them: the careers table,
// the tray and its notifications.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The club of the save's first human manager, "Unemployed" for an empty club; absent when the
// summary names no manager (or there is no summary: null).
std::optional<std::string> manager_club(const nlohmann::json* summary);

// A calendar day as the player reads it: "5 Mar 2026". `month` runs from 1 to 12.
std::string day_month_year(unsigned day, unsigned month, const std::string& year);
