// Rules 30-34: the local-business identity a page declares in its structured data.

#include "audit/page_rules.hpp"

#include <fmt/format.h>

namespace zelqor::audit {
namespace {

using enum FindingCategory;
using enum FindingSeverity;

// The constant part of each rule's findings: every finding made from it carries this code,
// category, severity and title.
constexpr RuleIdentity kNapSchemaIncomplete{"NAP_SCHEMA_INCOMPLETE", Local, Warning,
                                            "LocalBusiness contact signals are incomplete"};
constexpr RuleIdentity kServiceAreaMissing{"SERVICE_AREA_MISSING", Local, Info,
                                           "Service area is not declared"};
constexpr RuleIdentity kLocalProfilesMissing{"LOCAL_PROFILES_MISSING", Local, Info,
                                             "Local entity is not connected to official profiles"};
constexpr RuleIdentity kGeoCoordinatesMissing{"GEO_COORDINATES_MISSING", Local, Info,
                                              "Business coordinates are not declared"};
constexpr RuleIdentity kLocalEntityNotDeclared{"LOCAL_ENTITY_NOT_DECLARED", Local, Info,
                                               "No LocalBusiness entity was detected"};

// The word shown for each contact field in the NAP evidence.
std::string_view present_or_missing(bool present) { return present ? "present" : "missing"; }

// The four checks are independent, so an entity with none of the fields gets four findings and one
// with all of them gets none.
void check_business_entity(const EntitySignals& entity, std::vector<Finding>& findings) {
  // Either field missing is enough: an entity with an address but no telephone gets the evidence
  // "address: present; telephone: missing".
  if (!entity.address || !entity.telephone) {
    findings.push_back(make_finding(
        kNapSchemaIncomplete,
        "Consistent name, address, and phone information helps geographic systems reconcile the "
        "website with business profiles and citations.",
        "Add PostalAddress and telephone to the LocalBusiness entity. Match the values shown "
        "visibly on the page and in major business profiles; use one stable @id across pages.",
        fmt::format("address: {}; telephone: {}", present_or_missing(entity.address),
                    present_or_missing(entity.telephone))));
  }
  if (!entity.area_served) {
    findings.push_back(make_finding(
        kServiceAreaMissing,
        "A LocalBusiness entity without area-served context gives geographic retrieval systems "
        "less evidence about where services are available.",
        "For service-area businesses, add areaServed using accurate City, AdministrativeArea, or "
        "GeoShape values and support them with visible location-specific content. Do not list "
        "places the business does not serve."));
  }
  // Decided on the same_as signal alone; no profile URL is looked at here.
  if (!entity.same_as) {
    findings.push_back(make_finding(
        kLocalProfilesMissing,
        "sameAs references help reconcile the business entity with authoritative profiles and "
        "citations.",
        "Add only official, actively maintained profile URLs to sameAs and keep business identity "
        "details consistent across them."));
  }
  // Raised whatever kind of business the entity is; only the recommendation tells virtual and
  // service-area-only entities to leave the coordinates out.
  if (!entity.geo) {
    findings.push_back(make_finding(
        kGeoCoordinatesMissing,
        "Precise coordinates can disambiguate physical locations with similar names or "
        "addresses.",
        "For a public physical location, add accurate GeoCoordinates to LocalBusiness. Omit this "
        "for virtual or service-area-only entities without a public address."));
  }
}

}  // namespace

// A page gets either the entity checks or the single not-declared finding, never both, which the
// early return ensures.
void append_local_findings(const PageSignals& signals, std::vector<Finding>& findings) {
  if (signals.entities.local_business) {
    check_business_entity(signals.entities, findings);
    return;
  }
  // Reached for every page whose signals name no local business, whatever the site. It has Info
  // severity, and its recommendation tells pages that are not a local business to skip the markup.
  findings.push_back(make_finding(
      kLocalEntityNotDeclared,
      "For businesses targeting location-based discovery, an explicit local entity helps systems "
      "connect the site to a real organization and place.",
      "If local visibility is relevant, add the most specific LocalBusiness subtype with a stable "
      "@id, legal/display name, canonical URL, address, telephone, opening hours, and sameAs "
      "profiles. Skip this markup if the page does not represent a local business."));
}

}  // namespace zelqor::audit
