/*
 * Calls merge_freed_blocks_at_once first, then returns run's result for the arguments and the
 * embedded page assets.
 */
#include "app/run.hpp"
#include "base/free_memory.hpp"
#include "bridge/assets.hpp"

int main(int argc, char** argv) {
  zelqor::merge_freed_blocks_at_once();
  return zelqor::app::run(argc, argv, zelqor::bridge::embedded_page_assets());
}
