#pragma once
// A save's summary as the service returned it, with the facts the career logic reads from it.
// The facts are derived when the summary is stored, the only way to set one, so they always
// describe the JSON beside them; the career logic of every frame then reads no JSON at all.

#include <cstddef>
#include <optional>

#include <nlohmann/json.hpp>

#include "api/career_types.h"

// Present only when `save_id`, `date_created` and `created_on_build` are all present with their
// types (a member that is missing or of another JSON type counts as absent).
std::optional<CareerKey> career_key(const nlohmann::json& summary);
// Present only when all five checkpoint members are present with their types.
std::optional<Checkpoint> checkpoint_of(const nlohmann::json& summary);

class SaveSummary {
 public:
  // Implicit, so that a summary is stored by assigning its JSON value.
  SaveSummary(nlohmann::json value);  // NOLINT(google-explicit-constructor)

  const nlohmann::json& value() const { return value_; }
  const std::optional<CareerKey>& key() const { return key_; }
  const std::optional<Checkpoint>& checkpoint() const { return checkpoint_; }
  // The hashes the career logic groups and looks up by, so no frame computes them again.
  std::size_t key_hash() const { return key_hash_; }
  std::size_t checkpoint_hash() const { return checkpoint_hash_; }

  // The facts follow from the value.
  bool operator==(const SaveSummary& other) const { return value_ == other.value_; }

 private:
  nlohmann::json value_;
  std::optional<CareerKey> key_;
  std::optional<Checkpoint> checkpoint_;
  std::size_t key_hash_ = 0;
  std::size_t checkpoint_hash_ = 0;
};
