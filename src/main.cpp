#include "app/run.hpp"
#include "base/free_memory.hpp"
#include "bridge/assets.hpp"

int main(int argc, char** argv) {
  zelqor::return_large_blocks_when_freed();
  return zelqor::app::run(argc, argv, zelqor::bridge::embedded_page_assets());
}
