// placeholder until the app lands
namespace app {}
