/*
 * Checks that icons looked up by number really carry a drawing. A null icon and a picture of one
 * single colour both count as not drawn, so a blank image fails just like an absent one. Unknown
 * numbers must give a null icon or an empty list.
 */
#include "platform/ui/resources.h"

#include <QImage>

#include <gtest/gtest.h>

namespace velmora {

namespace {

// Something is drawn: not every pixel is the same.
bool HasPicture(const QIcon& icon) {
  // A null icon yields a null pixmap and so a null image, caught before pixel (0, 0) is used as
  // the reference.
  const QImage image = icon.pixmap(32, 32).toImage();
  if (image.isNull()) return false;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != image.pixel(0, 0)) return true;
    }
  }
  return false;
}

TEST(ResourcesTest, EveryIconTheWindowsNameIsDrawn) {
  for (int id : {128, 132, 138, 139, 140, 141, 144, 145, 155, 158, 163, 169,
                 170, 171, 172, 173, 175, 176, 177, 179, 180, 181, 182, 183}) {
    EXPECT_TRUE(HasPicture(ResourceIcon(id))) << id;
  }
  EXPECT_TRUE(ResourceIcon(999).isNull());
}

TEST(ResourcesTest, TabImageStripHoldsOneImagePerPane) {
  const QList<QIcon> images = ResourceImageList(166);
  ASSERT_EQ(images.size(), 7);
  for (const QIcon& image : images) EXPECT_TRUE(HasPicture(image));
  EXPECT_TRUE(ResourceImageList(165).isEmpty());
}

}  // namespace

}  // namespace velmora
