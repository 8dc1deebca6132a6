"""The panel mounted upright (portrait, 122 x 250): a picture that fills it, then a caption."""

import epd213
from PIL import Image, ImageDraw

# Any picture will do: a PNG or JPEG file (its path or the open file), a PIL image, a numpy
# array. Here one drawn with PIL, wider than the glass.
photo = Image.new("L", (400, 300), 160)
ImageDraw.Draw(photo).ellipse((50, 20, 350, 280), fill=40)

with epd213.Panel(rotation=90) as panel:  # a quarter turn clockwise: 122 across, 250 down
    panel.refresh(photo, fit="cover")  # fills the portrait glass, its sides cut off
    canvas = epd213.Canvas(rotation=90)  # the same view, to draw on
    canvas.draw(0, 0, epd213.load_picture(photo, fit="contain", size=(122, 200)))
    canvas.text(4, 214, "Portrait", epd213.font24)
    panel.show(canvas)  # sends only what changed
